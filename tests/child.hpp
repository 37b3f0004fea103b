// SPDX-License-Identifier: MIT
// Runs the program under test as a child process, the way a user would:
// standard input from a pipe, a file or nothing; standard output to a pipe,
// a file, a full device, nowhere, or a pipe nobody reads; or all of its
// standard streams on a terminal. Every wait has a deadline, so a program
// that hangs fails the test instead of stalling it.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <sys/types.h>

namespace blackbox {

using Clock = std::chrono::steady_clock;

// Where the program's standard input comes from.
enum class Stdin {
    held,   // a pipe the test keeps open and types into
    piped,  // a pipe holding the given text, then end of input
    file,   // a regular file holding the given text
    closed, // no descriptor 0 at all
};

// Where the program's standard output goes.
enum class Stdout {
    pipe,        // a pipe the test reads
    file,        // a regular file the test reads afterwards
    full,        // /dev/full: every write fails with "no space"
    closed,      // no descriptor 1 at all
    broken_pipe, // a pipe whose reading end is already closed
};

struct TerminalSize {
    unsigned short rows = 0;
    unsigned short columns = 0;
};

struct Launch {
    std::vector<std::string> command; // launcher (if any), program, arguments
    std::vector<std::string> env;     // NAME=value entries added to ours
    Stdin in = Stdin::piped;
    std::string input; // the text for piped or file input
    Stdout out = Stdout::pipe;
    // If set, the program runs on a pseudo-terminal of this size, its
    // controlling terminal and all three of its standard streams, in place
    // of in and out: type() is typing at it, and out() is everything that
    // reaches it.
    std::optional<TerminalSize> terminal;
};

class Child {
public:
    explicit Child(const Launch &launch);
    ~Child();
    Child(const Child &) = delete;
    Child &operator=(const Child &) = delete;
    Child(Child &&) = delete;
    Child &operator=(Child &&) = delete;

    // Writes text to a held standard input, or types it at the terminal.
    void type(std::string_view text);

    // Has observer see each piece of standard output as it arrives.
    void on_output(std::function<void(std::string_view)> observer);

    // Reads standard output until done(output) holds; false if it did not
    // within the timeout.
    bool read_until(const std::function<bool(const std::string &)> &done, Clock::duration timeout);

    // True if the program is still running once the grace period is over.
    bool still_running_after(Clock::duration grace);

    // Waits for the program to end and collects the rest of its output;
    // false if it did not end within the timeout (it is then killed).
    bool wait(Clock::duration timeout);

    [[nodiscard]] const std::string &out() const { return out_; }
    [[nodiscard]] const std::string &err() const { return err_; }
    // The exit status, or 128 plus the signal that ended the program.
    [[nodiscard]] int status() const { return status_; }

private:
    void spawn(const Launch &launch, const std::vector<char *> &argv,
               const std::vector<char *> &envp);
    void start_on_terminal(TerminalSize size, const std::vector<char *> &argv,
                           const std::vector<char *> &envp);
    bool reap(bool block);
    void drain(Clock::duration timeout);
    void pause();

    pid_t pid_ = -1;
    bool running_ = false;
    int status_ = -1;
    int in_fd_ = -1;
    int out_fd_ = -1;
    int err_fd_ = -1;
    std::string out_file_;
    std::string in_file_;
    std::string out_;
    std::string err_;
    std::function<void(std::string_view)> observer_;
};

// Text with line ends and other control characters made visible, for
// failure messages that compare expected and actual output.
std::string visible(const std::string &text);

} // namespace blackbox
