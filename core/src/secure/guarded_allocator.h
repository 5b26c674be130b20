#pragma once

#include "secure/sodium_ready.h"

#include <cstddef>
#include <new>
#include <sodium.h>

// An allocator for decrypted secrets: libsodium's guarded pages, locked in memory and marked to be
// left out of core dumps, wiped when released. Each allocation costs whole pages and a few system
// calls, so it is for the few long-lived secrets, not for buffers that merely pass one through.
template <typename T>
struct GuardedAllocator {
    using value_type = T;

    GuardedAllocator() = default;
    template <typename U>
    GuardedAllocator(GuardedAllocator<U> const&) noexcept
    {
    }

    T* allocate(std::size_t count)
    {
        // sodium_init learns the page size that sodium_malloc lays its guard pages out by.
        void* storage = sodium_ready() && count <= max_count() ? sodium_malloc(count * sizeof(T)) : nullptr;
        if (!storage)
            throw std::bad_alloc();
        return static_cast<T*>(storage);
    }

    // sodium_free wipes the pages before it unmaps them.
    void deallocate(T* pointer, std::size_t) noexcept { sodium_free(pointer); }

    template <typename U>
    bool operator==(GuardedAllocator<U> const&) const noexcept
    {
        return true;
    }

private:
    static constexpr std::size_t max_count() { return static_cast<std::size_t>(-1) / 2 / sizeof(T); }
};
