// SPDX-License-Identifier: MIT
// What the program shows: its report, and checks that compare a run's
// output with it byte for byte.
#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace blackbox {

// The seven-line report, with a the address of main's integer, b that of
// testfunc's, and nl the line end the platform writes.
std::string report(const std::string &a, const std::string &b, const std::string &nl);

// The report up to the point where testfunc is called: lines 1 and 2.
std::string report_before_call(const std::string &a, const std::string &nl);

// The addresses in out, in order. Deliberately loose (either case of x and
// of the digits), so that a wrongly formed address is found and then
// reported, rather than silently skipped.
std::vector<std::string> addresses_in(const std::string &out);

// Whether out is the whole report: the four addresses in the form
// 0x + lowercase hex with no leading zeros, main's address on lines 2, 4
// and 7, a different address on line 5, and every other byte exact.
testing::AssertionResult is_report(const std::string &out, const std::string &nl);

// Whether out is exactly lines 1 and 2 of the report.
testing::AssertionResult is_report_before_call(const std::string &out, const std::string &nl);

// Whether out holds all of line 7: the report is complete once main's
// address follows the last message, since it is flushed in one piece.
bool shows_last_line(const std::string &out);

} // namespace blackbox
