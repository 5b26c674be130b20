#include "secure/freed_heap.h"

#include <cstddef>
#include <cstdlib>
#include <malloc.h>
#include <sodium.h>
#include <vector>

namespace {

// glibc rounds a request up to a chunk of a multiple of 16 bytes with an 8-byte header; the thread
// cache keeps up to 7 chunks per size up to 1040 bytes, the fast bins more of the smallest sizes.
constexpr std::size_t chunk_step = 16;
constexpr std::size_t cached_largest = 1040;
constexpr std::size_t per_cached_size = 16;
// Key texts are a few KiB; larger freed stretches are mostly whole pages, which malloc_trim returns.
constexpr std::size_t binned_largest = 8192;

} // namespace

void scrub_freed_heap()
{
    std::vector<void*> taken;
    taken.reserve(binned_largest / chunk_step + per_cached_size * (cached_largest / chunk_step));
    // Largest first: each request takes the best-fitting free chunk, so the large free chunks are
    // used up before their pieces would be left over behind smaller ones.
    for (std::size_t chunk = binned_largest; chunk >= 32; chunk -= chunk_step) {
        std::size_t const count = chunk <= cached_largest ? per_cached_size : 1;
        for (std::size_t i = 0; i < count; ++i) {
            void* block = std::malloc(chunk - 8);
            if (!block)
                continue;
            sodium_memzero(block, malloc_usable_size(block));
            taken.push_back(block);
        }
    }
    for (void* block : taken)
        std::free(block);
    // Whole free pages anywhere in the heaps go back to the kernel, which hands them out zeroed.
    malloc_trim(0);
}
