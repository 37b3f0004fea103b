// SPDX-License-Identifier: MIT
// A replacement for the global operator new, linked into a test build of the
// program: when FAIL_ALLOCATION is N, the Nth allocation fails as though
// memory had run out. Every other allocation behaves as usual.

#include <cstdlib>
#include <new>
#include <string>

void *operator new(std::size_t size)
{
    static const long fail_at = [] {
        const char *setting = std::getenv("FAIL_ALLOCATION");
        return setting != nullptr ? std::strtol(setting, nullptr, 10) : 0L;
    }();
    static long count = 0;
    if (++count == fail_at) {
        throw std::bad_alloc();
    }
    if (void *memory = std::malloc(size != 0 ? size : 1)) {
        return memory;
    }
    throw std::bad_alloc();
}

void operator delete(void *memory) noexcept
{
    std::free(memory);
}

void operator delete(void *memory, std::size_t /*size*/) noexcept
{
    std::free(memory);
}
