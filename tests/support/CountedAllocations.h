#pragma once

// Counts the heap allocations of the calling thread: this header replaces the program's operator new and
// delete, so it is included by one source of a test program of its own, where the replacement touches
// no other test.

#include <cstdlib>
#include <new>

namespace tavra::test::allocations
{
    // Allocations made by the thread that counts, while it counts.
    inline thread_local bool counting = false;
    inline thread_local long counted = 0;

    inline void* allocate (std::size_t size)
    {
        if (counting)
            ++counted;

        if (auto* p = std::malloc (size == 0 ? 1 : size))
            return p;

        throw std::bad_alloc();
    }

    /** How many allocations the function made on the calling thread. */
    template <typename Function>
    long madeBy (Function&& function)
    {
        counted = 0;
        counting = true;
        function();
        counting = false;
        return counted;
    }
}

void* operator new (std::size_t size)                                   { return tavra::test::allocations::allocate (size); }
void* operator new[] (std::size_t size)                                 { return tavra::test::allocations::allocate (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept   { try { return tavra::test::allocations::allocate (size); } catch (...) { return nullptr; } }
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept { try { return tavra::test::allocations::allocate (size); } catch (...) { return nullptr; } }
void operator delete (void* p) noexcept                                 { std::free (p); }
void operator delete[] (void* p) noexcept                               { std::free (p); }
void operator delete (void* p, std::size_t) noexcept                    { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept                  { std::free (p); }
