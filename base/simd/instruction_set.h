#pragma once

// The one choice of vector instructions for every kernel of ours: the byte
// and unit scans here and the Base64 decoder. Each kernel takes the choice
// as its last argument, which tests set to hold every path to the scalar
// one; everything else leaves it to the detection.

#include <algorithm>

namespace yrt {

// Each a superset of the one before it on x86-64. A kernel runs the highest
// path it has at or below the choice that the CPU runs too; the others run
// their scalar path.
enum class Isa : unsigned char { Scalar, Sse2, Ssse3, Avx2 };

namespace detail {

inline Isa detectIsa() {
#if defined(__x86_64__) || defined(__i386__)
    if (__builtin_cpu_supports("avx2") != 0) {
        return Isa::Avx2;
    }
    if (__builtin_cpu_supports("ssse3") != 0) {
        return Isa::Ssse3;
    }
#endif
#if defined(__SSE2__)
    return Isa::Sse2;
#else
    return Isa::Scalar;
#endif
}

} // namespace detail

// What this CPU runs, found once for the process.
inline Isa detectedIsa() {
    static const Isa detected = detail::detectIsa();
    return detected;
}

// Whether the CPU runs isa: what a test of a path asks before it forces it.
inline bool isaAvailable(Isa isa) {
    return isa <= detectedIsa();
}

// The choice a kernel runs with: what it is given, as far as the CPU goes.
inline Isa usableIsa(Isa isa) {
    return std::min(isa, detectedIsa());
}

} // namespace yrt
