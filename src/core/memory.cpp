/*
 * Hands out memory for the engine's tables. Small requests go to malloc, and large ones are
 * rounded up to whole 2 MB units and aligned to 2 MB, with a huge-page hint where the platform
 * defines one. Failure ends the process through fatalError. TableFits checks physical memory, then
 * tries the real allocation and frees it at once.
 */
#include "core/memory.h"

#include <cstdlib>

#include <unistd.h>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#include "core/output.h"

namespace tarrock {

void* AllocateOrDie(size_t bytes) {
  // A zero-byte request asks for one byte, so a null result always means failure.
  void* memory = std::malloc(bytes ? bytes : 1);
  if (!memory) fatalError("malloc: ran out of memory");
  return memory;
}

void* AllocateTableOrDie(size_t bytes) {
  constexpr size_t HugePage = size_t(2) << 20;
  if (bytes < HugePage) return AllocateOrDie(bytes);
  // aligned_alloc wants a whole number of alignments.
  const size_t rounded = (bytes + HugePage - 1) / HugePage * HugePage;
  // For example, 5 MB is rounded up to 6 MB.
  void* memory = std::aligned_alloc(HugePage, rounded);
  if (!memory) fatalError("malloc: ran out of memory");
#ifdef MADV_HUGEPAGE
  madvise(memory, rounded, MADV_HUGEPAGE);  // a hint: refused, the table works as before
#endif
  return memory;
}

void Release(void* memory) { std::free(memory); }

bool TableFits(size_t bytes) {
  const long pages = sysconf(_SC_PHYS_PAGES), pageSize = sysconf(_SC_PAGESIZE);
  // Comparing in pages avoids multiplying pages by page size, which could overflow.
  if (pages > 0 && pageSize > 0 && bytes / size_t(pageSize) >= size_t(pages)) return false;
  constexpr size_t HugePage = size_t(2) << 20;
  const size_t rounded = (bytes + HugePage - 1) / HugePage * HugePage;
  // Rounding a size near the top of size_t wraps to a smaller value.
  if (rounded < bytes) return false;
  // A zero-byte request probes one huge page.
  void* memory = std::aligned_alloc(HugePage, rounded ? rounded : HugePage);
  if (!memory) return false;
  std::free(memory);
  return true;
}

}  // namespace tarrock
