#include "SessionMemory.h"

// Included before __GLIBC__ is tested: the C library's own headers define it.
#if __has_include(<malloc.h>)
#include <malloc.h>
#endif

namespace {
// glibc's own starting values, kept fixed.
constexpr int largeBufferBytes = 128 * 1024;
constexpr int trimmedTopBytes = 128 * 1024;
} // namespace

void SessionMemory::mapLargeBuffersApart() {
#if defined(__GLIBC__)
    mallopt(M_MMAP_THRESHOLD, largeBufferBytes);
    // An arena gives back the free memory at its end beyond this much whenever something is
    // freed; malloc_trim() does that for the main arena only.
    mallopt(M_TRIM_THRESHOLD, trimmedTopBytes);
#endif
}

void SessionMemory::returnFreedPages() {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}
