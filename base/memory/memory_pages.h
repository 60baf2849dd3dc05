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

// A fresh anonymous private mapping of length bytes, a multiple of the
// page size, that starts on a huge page's boundary, with protection as
// mmap takes it. Throws std::bad_alloc.
char* mapFromHugePageBoundary(std::size_t length, int protection);

// A fresh anonymous read-write mapping of length bytes, a multiple of
// kHugePage, that starts on a huge page and asks for huge pages. Throws
// std::bad_alloc.
char* mapOnHugePages(std::size_t length);

// Asks for the pages that hold any byte of [start, start + length) at once,
// ready to be written, where they are fresh pages of a private anonymous
// read-write mapping that holds the whole range. On our virtual machines a
// fault per fresh page costs more than filling it; one call costs about
// half of the faults it saves, and in huge pages far less. Returns false
// where the kernel does not know how (Linux 5.14 and later do): the pages
// then come a fault at a time, and asking again is no use.
bool populateForWriting(void* start, std::size_t length);

} // namespace yrt
