// SPDX-License-Identifier: MIT
// Runs the program as a user would and checks exactly what it shows, on
// standard output and standard error, and how it ends.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "child.hpp"
#include "report.hpp"
#include "under_test.hpp"

namespace blackbox {
namespace {

#ifdef TEST_WINDOWS
// The C runtime reports a write to a pipe without a reader as an invalid
// argument; there is no SIGPIPE on Windows.
const std::string broken_pipe = "Invalid argument";
#else
const std::string broken_pipe = "Broken pipe";
#endif
const std::string name = "pointer-by-value: ";

enum class Shows { report, lines_1_and_2, nothing };

struct Case {
    const char *name;
    Stdin in = Stdin::held;
    // With held input: typed first, and the program must still be waiting
    // afterwards.
    std::string keeps_waiting;
    // With held input: typed once the program waits, and it must end the
    // run while standard input stays open. Otherwise all of the input.
    std::string input;
    std::vector<std::string> args;
    Stdout out = Stdout::pipe;
    // Which call to operator new fails; empty for none.
    std::string fail_allocation;
    Shows shows = Shows::report;
    std::string err;
    int status = 0;
};

std::string number_of_digits(std::size_t count)
{
    std::string digits(count, '7');
    return digits;
}

std::string error_line(const std::string &text)
{
    return name + text + nl;
}

std::ostream &operator<<(std::ostream &os, const Case &c)
{
    return os << c.name;
}

Launch launch_for(const Case &c)
{
    Launch launch = launch_of(c.fail_allocation.empty() ? PROGRAM : FAILING_NEW_PROGRAM);
    if (!c.fail_allocation.empty()) {
        launch.env.push_back("FAIL_ALLOCATION=" + c.fail_allocation);
    }
    launch.command.insert(launch.command.end(), c.args.begin(), c.args.end());
    launch.in = c.in;
    if (c.in != Stdin::held) {
        launch.input = c.input;
    }
    launch.out = c.out;
    return launch;
}

std::string case_name(const testing::TestParamInfo<Case> &param_info)
{
    return param_info.param.name;
}

class Run : public ProgramTest, public testing::WithParamInterface<Case> {};

TEST_P(Run, ShowsExactlyWhatItShould)
{
    const Case &c = GetParam();
#ifdef TEST_STDOUT_CLOSED_UNSEEN
    if (c.out == Stdout::closed) {
        GTEST_SKIP() << TEST_STDOUT_CLOSED_UNSEEN;
    }
#endif
    Child child(launch_for(c));

    if (c.in == Stdin::held) {
        if (c.out == Stdout::pipe && c.shows == Shows::report) {
            ASSERT_TRUE(child.read_until(shows_last_line, timeout))
                << "line 7 was not shown before any input; output: " << visible(child.out());
        }
        ASSERT_TRUE(child.still_running_after(grace))
            << "ended before any input; status " << child.status();
        if (!c.keeps_waiting.empty()) {
            child.type(c.keeps_waiting);
            ASSERT_TRUE(child.still_running_after(grace))
                << "ended after only " << visible(c.keeps_waiting);
        }
        child.type(c.input);
    }
    ASSERT_TRUE(child.wait(timeout)) << "still running after " << timeout.count() << " s";

    switch (c.shows) {
    case Shows::report:
        EXPECT_TRUE(is_report(child.out(), nl));
        break;
    case Shows::lines_1_and_2:
        EXPECT_TRUE(is_report_before_call(child.out(), nl));
        break;
    case Shows::nothing:
        EXPECT_EQ(visible(child.out()), visible(""));
        break;
    }
    EXPECT_EQ(visible(child.err()), visible(c.err));
    EXPECT_EQ(child.status(), c.status);
}

// The tables below keep one case to a line where they can.
// clang-format off

// Whatever is typed, or not typed, the run ends with the full report and
// status 0 once the read is over.
INSTANTIATE_TEST_SUITE_P(Input, Run, testing::Values(
    Case{.name = "number", .input = "42\n"},
    Case{.name = "negative_number", .input = "-17\n"},
    Case{.name = "number_with_plus_sign", .input = "+8\n"},
    Case{.name = "largest_int", .input = "2147483647\n"},
    Case{.name = "number_too_large_for_int", .input = "99999999999999999999\n"},
    Case{.name = "word", .input = "hello\n"},
    Case{.name = "number_then_letters", .input = "7abc\n"},
    Case{.name = "lone_sign", .input = "-\n"},
    Case{.name = "blank_lines_then_number", .keeps_waiting = "\n \t \n\n", .input = "12\n"},
    Case{.name = "piped_number_without_line_end", .in = Stdin::piped, .input = "5"},
    Case{.name = "piped_nothing", .in = Stdin::piped, .input = ""},
    Case{.name = "piped_white_space_only", .in = Stdin::piped, .input = " \n\t\n"},
    Case{.name = "file_with_number", .in = Stdin::file, .input = "3\n"},
    // A number far longer than any integer: where the C++ library keeps its
    // digits while reading it, the program must still read it all and end.
    Case{.name = "twenty_megabytes_of_digits", .in = Stdin::file,
         .input = number_of_digits(20'000'000)},
    Case{.name = "empty_file", .in = Stdin::file, .input = ""},
    Case{.name = "no_standard_input", .in = Stdin::closed}),
    case_name);

INSTANTIATE_TEST_SUITE_P(Arguments, Run, testing::Values(
    Case{.name = "ignored", .input = "1\n", .args = {"--help", "two words", "-", ""}}),
    case_name);

INSTANTIATE_TEST_SUITE_P(Output, Run, testing::Values(
    Case{.name = "regular_file", .input = "1\n", .out = Stdout::file},
    // The program still waits for and reads its integer, then says what
    // went wrong and fails.
    Case{.name = "full_device", .input = "5\n", .out = Stdout::full, .shows = Shows::nothing,
         .err = error_line("write error: No space left on device"), .status = 1},
    Case{.name = "closed", .input = "5\n", .out = Stdout::closed, .shows = Shows::nothing,
         .err = error_line("write error: Bad file descriptor"), .status = 1},
    Case{.name = "pipe_without_reader", .input = "5\n", .out = Stdout::broken_pipe,
         .shows = Shows::nothing, .err = error_line("write error: " + broken_pipe), .status = 1}),
    case_name);

// Running out of memory ends the run at once, keeping what was shown.
INSTANTIATE_TEST_SUITE_P(OutOfMemory, Run, testing::Values(
    Case{.name = "in_main", .in = Stdin::piped, .input = "5\n", .fail_allocation = "1",
         .shows = Shows::nothing, .err = error_line("memory exhausted"), .status = 1},
    Case{.name = "in_testfunc", .in = Stdin::piped, .input = "5\n", .fail_allocation = "2",
         .shows = Shows::lines_1_and_2, .err = error_line("memory exhausted"), .status = 1}),
    case_name);

// clang-format on

} // namespace
} // namespace blackbox
