// Memory for the engine's tables: allocation that ends the process with
// "malloc: ran out of memory" instead of returning nothing, and its release.
// Tables are allocated at start-up or when a size setting changes, never
// while searching.
#pragma once

#include <cstddef>

namespace tarrock {

void* AllocateOrDie(size_t bytes);
// The same for a large table read at random (the hash tables): aligned to
// 2 MB and, where the system offers it, backed by huge pages, so that a probe
// rarely misses the address-translation cache. Released with Release.
void* AllocateTableOrDie(size_t bytes);
void Release(void* memory);
// Whether a table of this many bytes can be had now: no larger than the
// machine's physical memory, and an allocation of that size succeeds (it is
// released again at once).
bool TableFits(size_t bytes);

}  // namespace tarrock
