// SPDX-License-Identifier: MIT
// What the build says about the program under test, and how to start it.
//
// Set by the build for each test program: PROGRAM, the program under test,
// and FAILING_NEW_PROGRAM, the same program linked with an operator new
// that fails on request. For a build for another platform also
// TEST_LAUNCHER, the command that runs its programs here (Wine, or a CPU
// emulator, or Node.js); TEST_ENV, the NAME=value settings the launcher
// needs, as string literals separated by commas; TEST_WINDOWS, for a
// Windows build; TEST_GRACE_MS, where the launcher is slow to react;
// TEST_STDOUT_CLOSED_UNSEEN, why the program cannot see a closed standard
// output, where it cannot; and TEST_SKIP_REASON, where the programs cannot
// run here.
//
// Include this from the test sources only: the settings differ from one
// test program to the next.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "child.hpp"

#ifndef TEST_TIMEOUT_SECONDS
#define TEST_TIMEOUT_SECONDS 10
#endif
#ifndef TEST_GRACE_MS
#define TEST_GRACE_MS 300
#endif

namespace blackbox {

// How long the program may take to do what it should.
inline const auto timeout = std::chrono::seconds(TEST_TIMEOUT_SECONDS);
// Long enough for a program that does not wait to have ended.
inline const auto grace = std::chrono::milliseconds(TEST_GRACE_MS);

#ifdef TEST_WINDOWS
// Standard output and standard error are in text mode: each line end is
// written as a carriage return and a line feed.
inline const std::string nl = "\r\n";
#else
inline const std::string nl = "\n";
#endif

// The command that runs program, with the settings it needs.
inline Launch launch_of(const std::string &program)
{
    Launch launch;
#ifdef TEST_LAUNCHER
    launch.command.emplace_back(TEST_LAUNCHER);
#endif
    launch.command.push_back(program);
#ifdef TEST_ENV
    launch.env = {TEST_ENV};
#endif
    return launch;
}

// The base of every test that runs the program: skips it, with the
// reason, where the program cannot run on this machine.
class ProgramTest : public testing::Test {
protected:
    void SetUp() override
    {
#ifdef TEST_SKIP_REASON
        GTEST_SKIP() << TEST_SKIP_REASON;
#endif
    }
};

} // namespace blackbox
