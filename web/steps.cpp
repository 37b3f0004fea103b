// SPDX-License-Identifier: MIT
// Linked into the web page's build of the program, beside its unchanged
// source, so that the page can step through a run: each event below calls
// page_event (web/terminal-io.js), which may pause the program until the
// learner asks for the next step.
//
// The program's source is compiled with -finstrument-functions, which makes
// each function compiled from it call the two hooks below on entry and on
// return; main's start and end, and testfunc's call and return, are passed
// on. Every allocation goes through the operator new below, which allocates
// as the library's own does (with malloc), so the addresses are those a
// plain build would print.

#include <cstdlib>
#include <new>

extern "C" void page_event(int event, const void *address);

int testfunc(int *newptr);

namespace {

// What happened; page_event's first argument. The numbers are shared with
// web/terminal-io.js.
enum class Event : int { allocation = 0, call = 1, return_from_call = 2, start = 3, finish = 4 };

void report(Event event, const void *address = nullptr)
{
    page_event(static_cast<int>(event), address);
}

// How many functions compiled from the source are running: main is the
// first to start and the last to return. (The library also runs some of
// them, its inline functions, before main and after it; the page tells
// those apart by the stack.)
int &depth()
{
    static int running = 0;
    return running;
}

// Whether function, as the hooks receive it, is testfunc.
bool is_testfunc(const void *function)
{
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): the hooks get a plain address
    return function == reinterpret_cast<const void *>(&testfunc);
}

} // namespace

// The compiler calls the hooks by these names.
// NOLINTNEXTLINE(bugprone-reserved-identifier)
extern "C" __attribute__((no_instrument_function)) void __cyg_profile_func_enter(void *function,
                                                                                 void * /*site*/)
{
    if (depth()++ == 0) {
        report(Event::start);
    } else if (is_testfunc(function)) {
        report(Event::call);
    }
}

// NOLINTNEXTLINE(bugprone-reserved-identifier)
extern "C" __attribute__((no_instrument_function)) void __cyg_profile_func_exit(void *function,
                                                                                void * /*site*/)
{
    if (--depth() == 0) {
        report(Event::finish);
    } else if (is_testfunc(function)) {
        report(Event::return_from_call);
    }
}

void *operator new(std::size_t size)
{
    for (;;) {
        if (void *memory = std::malloc(size != 0 ? size : 1)) {
            report(Event::allocation, memory);
            return memory;
        }
        const std::new_handler handler = std::get_new_handler();
        if (handler == nullptr) {
            throw std::bad_alloc();
        }
        handler();
    }
}

void operator delete(void *memory) noexcept
{
    std::free(memory);
}

void operator delete(void *memory, std::size_t /*size*/) noexcept
{
    std::free(memory);
}
