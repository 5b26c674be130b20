#pragma once

#include <cstddef>
#include <memory>
#include <sodium.h>

// An allocator whose every release wipes the storage first, so a container that grows or dies
// leaves no copy of a secret behind in freed memory.
template <typename T>
struct WipingAllocator {
    using value_type = T;

    WipingAllocator() = default;
    template <typename U>
    WipingAllocator(WipingAllocator<U> const&) noexcept
    {
    }

    T* allocate(std::size_t count) { return std::allocator<T> {}.allocate(count); }

    void deallocate(T* pointer, std::size_t count) noexcept
    {
        sodium_memzero(pointer, count * sizeof(T));
        std::allocator<T> {}.deallocate(pointer, count);
    }

    template <typename U>
    bool operator==(WipingAllocator<U> const&) const noexcept
    {
        return true;
    }
};
