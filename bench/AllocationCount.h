#pragma once

// Counts every allocation of the benchmark program that includes this header
// (in exactly one of its files), so a benchmark can show how many a call makes.

#include <atomic>
#include <cstdlib>
#include <new>

inline std::atomic<long> allocations { 0 };

void* operator new (std::size_t size)
{
    allocations.fetch_add (1, std::memory_order_relaxed);

    if (auto* p = std::malloc (size == 0 ? 1 : size))
        return p;

    throw std::bad_alloc();
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete (void* p) noexcept                 { std::free (p); }
void operator delete (void* p, std::size_t) noexcept    { std::free (p); }
#pragma GCC diagnostic pop
