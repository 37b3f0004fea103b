// SPDX-License-Identifier: MIT
// Shows that a function given a pointer by value works on a copy of it.
//
// main allocates an integer and prints its address. testfunc prints the
// address it received, points its own copy at a second integer and prints
// again. Back in main the pointer still holds the first address. The program
// then waits for one integer on standard input, which it discards.
//
// The four messages below are fixed text, which the tests and the
// documents quote byte for byte: keep them exactly as they are, spelling
// ("fuct") included, and the six spaces in "Before testfunc      newptr",
// which make it as long as "Return from testfunc newptr" so that the two
// addresses of main's pointer line up, one above the other.

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <new>
#include <system_error>

int testfunc(int *newptr);

int main()
{
#ifdef SIGPIPE
    // A reader that goes away must not kill the program: the lost output is
    // reported like any other write error, after the program has run through.
    std::signal(SIGPIPE, SIG_IGN);
#endif

    int *newptr = nullptr;
    try {
        // Neither this integer nor testfunc's is ever deleted. Both live until
        // the process ends, so the two addresses printed always belong to two
        // distinct live integers.
        newptr = new int;
        std::cout << "\n Before testfunc      newptr is: " << static_cast<const void *>(newptr)
                  << std::endl;

        testfunc(newptr);
    } catch (const std::bad_alloc &) {
        std::cerr << "pointer-by-value: memory exhausted\n";
        return EXIT_FAILURE;
    }

    std::cout << std::endl;
    std::cout << "\n Return from testfunc newptr is: " << static_cast<const void *>(newptr);

    // Reading would flush this line anyway, since std::cin is tied to
    // std::cout. Flushing it here, before the read can change errno, tells
    // whether the whole report arrived and, if not, why.
    const bool output_lost = !std::cout.flush();
    const int write_errno = errno;

    int discarded = 0;
    std::cin >> discarded;

    if (output_lost) {
        std::cerr << "pointer-by-value: write error";
        if (write_errno != 0) {
            std::cerr << ": " << std::generic_category().message(write_errno);
        }
        std::cerr << '\n';
        return EXIT_FAILURE;
    }
    return EXIT_SUCCESS;
}

int testfunc(int *newptr)
{
    int *const own = new int;
    std::cout << "\n inside fuct newptr is: " << static_cast<const void *>(newptr);

    // Only this function's copy changes; main's newptr keeps its address.
    newptr = own;
    std::cout << "\n inside fuct newptr changed to: " << static_cast<const void *>(newptr);

    return 0;
}
