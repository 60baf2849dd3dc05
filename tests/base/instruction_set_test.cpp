// The one choice of instruction set, held to the CPU's own answer.
#include "instruction_set.h"

#include <gtest/gtest.h>

namespace {

using yrt::Isa;

TEST(InstructionSet, DetectedAsTheCpuSaysAndNeverPastIt) {
    const Isa detected = yrt::detectedIsa();
#if defined(__x86_64__)
    EXPECT_GE(detected, Isa::Sse2); // every x86-64 has it
    EXPECT_EQ(detected >= Isa::Ssse3, __builtin_cpu_supports("ssse3") != 0);
    EXPECT_EQ(detected >= Isa::Avx2, __builtin_cpu_supports("avx2") != 0);
#endif
    for (const Isa isa : {Isa::Scalar, Isa::Sse2, Isa::Ssse3, Isa::Avx2}) {
        EXPECT_EQ(yrt::isaAvailable(isa), isa <= detected);
        EXPECT_EQ(yrt::usableIsa(isa), isa <= detected ? isa : detected);
    }
    EXPECT_TRUE(yrt::isaAvailable(Isa::Scalar));
}

} // namespace
