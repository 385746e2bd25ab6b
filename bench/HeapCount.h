#pragma once

// Counts every heap allocation of the benchmark program that includes this
// header (in exactly one of its files), whatever asks for it: operator new,
// and also JUCE's HeapBlock (edge tables, image data, path storage) and the
// system libraries, which call malloc directly and so pass AllocationCount.h
// by. Replaces the malloc family of glibc with counting forwarders to glibc's
// own entry points; a sanitizer build keeps the sanitizer's allocator.

#include <atomic>
#include <cstddef>

namespace heapcount
{
inline std::atomic<long> allocations { 0 };
inline std::atomic<long long> bytes { 0 };
inline std::atomic<long long> largest { 0 };

inline void note (std::size_t size) noexcept
{
    allocations.fetch_add (1, std::memory_order_relaxed);
    bytes.fetch_add ((long long) size, std::memory_order_relaxed);

    auto seen = largest.load (std::memory_order_relaxed);

    while ((long long) size > seen && ! largest.compare_exchange_weak (seen, (long long) size, std::memory_order_relaxed))
    {
    }
}
} // namespace heapcount

#if defined (__GLIBC__) && ! defined (__SANITIZE_ADDRESS__) && ! defined (__SANITIZE_THREAD__)
 #define KOLVANTIRE_HEAP_COUNTED 1

extern "C"
{
void* __libc_malloc (std::size_t);
void* __libc_calloc (std::size_t, std::size_t);
void* __libc_realloc (void*, std::size_t);
void* __libc_memalign (std::size_t, std::size_t);

void* malloc (std::size_t size) noexcept
{
    heapcount::note (size);
    return __libc_malloc (size);
}

void* calloc (std::size_t count, std::size_t size) noexcept
{
    heapcount::note (count * size);
    return __libc_calloc (count, size);
}

void* realloc (void* p, std::size_t size) noexcept
{
    heapcount::note (size);
    return __libc_realloc (p, size);
}

void* memalign (std::size_t alignment, std::size_t size) noexcept
{
    heapcount::note (size);
    return __libc_memalign (alignment, size);
}

void* aligned_alloc (std::size_t alignment, std::size_t size) noexcept
{
    heapcount::note (size);
    return __libc_memalign (alignment, size);
}

int posix_memalign (void** result, std::size_t alignment, std::size_t size) noexcept
{
    if (alignment % sizeof (void*) != 0 || (alignment & (alignment - 1)) != 0)
        return 22; // EINVAL

    heapcount::note (size);
    *result = __libc_memalign (alignment, size);
    return *result != nullptr || size == 0 ? 0 : 12; // ENOMEM
}
}
#else
 #define KOLVANTIRE_HEAP_COUNTED 0
#endif
