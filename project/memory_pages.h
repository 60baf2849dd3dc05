#pragma once

#include <cstddef>

namespace yrt {

// The system's page size, asked once.
std::size_t pageSize();

// Transparent huge pages for our large blocks of memory. Measured on our
// virtual machines, a fault per fresh 4 KiB page, and the hypervisor's
// first look at each, cost more than filling the page does; a 2 MiB page
// costs one of each.
inline constexpr std::size_t kHugePage = std::size_t{2} << 20;

// bytes rounded up to whole huge pages. Throws std::bad_alloc where that
// would not fit in a size.
std::size_t wholeHugePages(std::size_t bytes);

// A fresh anonymous read-write mapping of length bytes, a multiple of
// kHugePage, that starts on a huge page and asks for huge pages. Throws
// std::bad_alloc.
char* mapOnHugePages(std::size_t length);

} // namespace yrt
