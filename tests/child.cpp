// SPDX-License-Identifier: MIT
#include "child.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace blackbox {
namespace {

// Builds the exception from errno as it stands, so each caller calls this straight after the call
// that failed, before anything else can change errno.
[[noreturn]] void fail(const char *what)
{
    throw std::system_error(errno, std::generic_category(), what);
}

// Both ends are close-on-exec, so the program never inherits them by accident. It gets only the
// ends that the file actions copy onto descriptors 0 to 2, because a dup2 copy does not keep the
// flag.
std::array<int, 2> make_pipe()
{
    std::array<int, 2> ends{};
    if (pipe2(ends.data(), O_CLOEXEC) != 0) {
        fail("pipe2");
    }
    return ends;
}

// Resetting fd to -1 makes a second call do nothing, and it lets the fd >= 0 checks in drain,
// read_until and pause tell an open stream from a finished one.
void close_fd(int &fd)
{
    if (fd >= 0) {
        close(fd);
        fd = -1;
    }
}

std::string temp_file(const std::string &contents)
{
    // mkstemp overwrites the trailing XXXXXX in place to create a new file. The name is then
    // reopened through ofstream in binary mode, so the bytes land unchanged. The destructor
    // removes the file.
    std::string name = testing::TempDir() + "blackbox-XXXXXX";
    const int fd = mkstemp(name.data());
    if (fd < 0) {
        fail("mkstemp");
    }
    close(fd);
    std::ofstream(name, std::ios::binary) << contents;
    return name;
}

// Appends whatever fd has ready to text; closes fd at end of file.
void read_some(int &fd, std::string &text)
{
    std::array<char, 4096> buffer{};
    // One read of at most 4096 bytes. An EINTR leaves fd open for the next try, while end of file
    // or any other error closes it and sets it to -1, which ends the loops that call this.
    const ssize_t n = read(fd, buffer.data(), buffer.size());
    if (n > 0) {
        text.append(buffer.data(), static_cast<std::size_t>(n));
    } else if (n == 0 || errno != EINTR) {
        close_fd(fd);
    }
}

std::string read_file(const std::string &name)
{
    std::string contents;
    // If open fails, fd is -1 and the loop is skipped, so an unreadable file reads as empty.
    int fd = open(name.c_str(), O_RDONLY | O_CLOEXEC);
    while (fd >= 0) {
        read_some(fd, contents);
    }
    return contents;
}

int open_or_fail(const char *name, int flags)
{
    const int fd = open(name, flags | O_CLOEXEC);
    if (fd < 0) {
        fail(name);
    }
    return fd;
}

// The null-terminated array of C strings that exec expects, pointing into
// strings.
std::vector<char *> c_strings(std::vector<std::string> &strings)
{
    // One slot more than there are strings, left as nullptr to end the array. The pointers stay
    // valid only while strings is neither changed nor destroyed.
    std::vector<char *> pointers(strings.size() + 1, nullptr);
    std::transform(strings.begin(), strings.end(), pointers.begin(),
                   [](std::string &text) { return text.data(); });
    return pointers;
}

} // namespace

Child::Child(const Launch &launch)
{
    // The test must survive typing into a program that has already gone.
    std::signal(SIGPIPE, SIG_IGN);

    std::vector<std::string> env_strings;
    for (char **entry = environ; *entry != nullptr; ++entry) {
        env_strings.emplace_back(*entry);
    }
    env_strings.insert(env_strings.end(), launch.env.begin(), launch.env.end());
    // A copy, because c_strings needs non-const strings. args and env_strings must outlive the
    // start of the program, since argv and envp point into them.
    std::vector<std::string> args = launch.command;
    const std::vector<char *> argv = c_strings(args);
    const std::vector<char *> envp = c_strings(env_strings);

    if (launch.terminal) {
        start_on_terminal(*launch.terminal, argv, envp);
    } else {
        spawn(launch, argv, envp);
    }
    // Set only once a process exists, so the destructor kills and reaps only a real pid.
    running_ = true;
}

void Child::spawn(const Launch &launch, const std::vector<char *> &argv,
                  const std::vector<char *> &envp)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // -1 means no dup2 for that stream: a closed stream instead gets an addclose, which removes
    // the descriptor the program would otherwise inherit from the test.
    int child_in = -1;
    int child_out = -1;

    switch (launch.in) {
    case Stdin::held: {
        const auto ends = make_pipe();
        child_in = ends[0];
        // The test keeps the write end for type(), so the program sees no end of input until the
        // test closes it.
        in_fd_ = ends[1];
        break;
    }
    case Stdin::piped: {
        const auto ends = make_pipe();
        child_in = ends[0];
        if (!launch.input.empty() && write(ends[1], launch.input.data(), launch.input.size()) !=
                                         static_cast<ssize_t>(launch.input.size())) {
            fail("write");
        }
        // The whole text is written before the program starts, and closing the write end then
        // gives the program end of input right after it.
        close(ends[1]);
        break;
    }
    case Stdin::file:
        in_file_ = temp_file(launch.input);
        child_in = open_or_fail(in_file_.c_str(), O_RDONLY);
        break;
    case Stdin::closed:
        posix_spawn_file_actions_addclose(&actions, STDIN_FILENO);
        break;
    }

    switch (launch.out) {
    case Stdout::pipe: {
        const auto ends = make_pipe();
        out_fd_ = ends[0];
        child_out = ends[1];
        break;
    }
    case Stdout::file:
        out_file_ = temp_file("");
        child_out = open_or_fail(out_file_.c_str(), O_WRONLY | O_TRUNC);
        break;
    case Stdout::full:
        child_out = open_or_fail("/dev/full", O_WRONLY);
        break;
    case Stdout::closed:
        posix_spawn_file_actions_addclose(&actions, STDOUT_FILENO);
        break;
    // The read end is closed before the program starts, so its first write to standard output
    // meets a pipe with no reader.
    case Stdout::broken_pipe: {
        const auto ends = make_pipe();
        close(ends[0]);
        child_out = ends[1];
        break;
    }
    }

    // Standard error always goes to a pipe that drain reads into err_.
    const auto err_ends = make_pipe();
    err_fd_ = err_ends[0];

    if (child_in >= 0) {
        posix_spawn_file_actions_adddup2(&actions, child_in, STDIN_FILENO);
    }
    if (child_out >= 0) {
        posix_spawn_file_actions_adddup2(&actions, child_out, STDOUT_FILENO);
    }
    posix_spawn_file_actions_adddup2(&actions, err_ends[1], STDERR_FILENO);

    // The program starts with default signal handling, whatever ours is:
    // a broken pipe must be able to kill a program that does not guard
    // against it.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t signals;
    sigemptyset(&signals);
    posix_spawnattr_setsigmask(&attributes, &signals);
    // The signal mask was already recorded as empty, so adding SIGPIPE to the same set now changes
    // only the set of signals reset to default.
    sigaddset(&signals, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &signals);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    // posix_spawnp searches PATH for argv[0] and returns an error number instead of setting errno,
    // hence the copy into errno before fail.
    const int spawned =
        posix_spawnp(&pid_, argv[0], &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // The test drops its copies of the program's ends. Otherwise the test itself would keep an
    // output pipe open, and its read end would never reach end of file.
    close_fd(child_in);
    close_fd(child_out);
    close(err_ends[1]);
    if (spawned != 0) {
        errno = spawned;
        fail(argv[0]);
    }
}

// posix_spawn cannot give a program a controlling terminal: forkpty makes
// the new process a session leader with the terminal's other end as its
// controlling terminal and standard streams.
void Child::start_on_terminal(TerminalSize size, const std::vector<char *> &argv,
                              const std::vector<char *> &envp)
{
    // The window size the program sees when it asks the terminal for its size.
    winsize window{};
    window.ws_row = size.rows;
    window.ws_col = size.columns;
    int master = -1;
    pid_ = forkpty(&master, nullptr, nullptr, &window);
    if (pid_ < 0) {
        fail("forkpty");
    }
    if (pid_ == 0) {
        // The test ignores SIGPIPE, and an ignored signal stays ignored across exec, so it is
        // reset here in the forked child.
        std::signal(SIGPIPE, SIG_DFL);
        execvpe(argv[0], argv.data(), envp.data());
        // Runs only if exec failed: _exit skips the test's exit handlers in the forked copy, and
        // 127 becomes the status the test sees.
        _exit(127);
    }
    // The master must not leak into programs started later, or their terminals would stay open.
    fcntl(master, F_SETFD, FD_CLOEXEC);
    out_fd_ = master;
    // A duplicate of the master, so type() writes at the terminal and drain reads from it, with
    // each descriptor closed on its own.
    in_fd_ = fcntl(master, F_DUPFD_CLOEXEC, 0);
}

Child::~Child()
{
    // A program still running is killed and reaped, so it never outlives its test.
    if (running_) {
        kill(pid_, SIGKILL);
        reap(true);
    }
    close_fd(in_fd_);
    close_fd(out_fd_);
    close_fd(err_fd_);
    if (!in_file_.empty()) {
        std::remove(in_file_.c_str());
    }
    if (!out_file_.empty()) {
        std::remove(out_file_.c_str());
    }
}

void Child::type(std::string_view text)
{
    // An ASSERT here records a fatal failure and returns from type only. The test body goes on.
    ASSERT_GE(in_fd_, 0) << "standard input is not held by the test";
    // One write; a short write counts as a failure.
    ASSERT_EQ(write(in_fd_, text.data(), text.size()), static_cast<ssize_t>(text.size()))
        << "could not type " << visible(std::string(text)) << ": " << std::strerror(errno);
}

void Child::on_output(std::function<void(std::string_view)> observer)
{
    observer_ = std::move(observer);
}

bool Child::reap(bool block)
{
    int raw = 0;
    // With WNOHANG, waitpid returns 0 while the program still runs, so this returns false and
    // running_ stays true.
    const pid_t got = waitpid(pid_, &raw, block ? 0 : WNOHANG);
    if (got != pid_) {
        return false;
    }
    running_ = false;
    // Like a shell: an exit code as is, a signal as 128 plus its number, so a program ended by
    // SIGKILL shows 137.
    status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    return true;
}

// Reads standard output and standard error for up to timeout, or until
// both reach end of file.
void Child::drain(Clock::duration timeout)
{
    const auto deadline = Clock::now() + timeout;
    while ((out_fd_ >= 0 || err_fd_ >= 0) && Clock::now() < deadline) {
        // poll ignores an entry whose descriptor is negative, so a stream already at end of file
        // is skipped.
        std::array<pollfd, 2> fds{{{out_fd_, POLLIN, 0}, {err_fd_, POLLIN, 0}}};
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        // The added millisecond keeps the rounding down to whole milliseconds from giving a zero
        // timeout, which would spin until the deadline. A timeout or interruption just goes round
        // again.
        if (poll(fds.data(), fds.size(), static_cast<int>(left.count()) + 1) <= 0) {
            continue;
        }
        if (fds[0].revents != 0) {
            const std::size_t seen = out_.size();
            read_some(out_fd_, out_);
            if (observer_ && out_.size() > seen) {
                // The observer gets only the bytes this read added.
                observer_(std::string_view(out_).substr(seen));
            }
        }
        if (fds[1].revents != 0) {
            read_some(err_fd_, err_);
        }
    }
}

// Lets a moment pass, reading any output meanwhile.
void Child::pause()
{
    const auto moment = std::chrono::milliseconds(10);
    // With both streams closed, drain would return at once, so the wait is a sleep instead.
    if (out_fd_ >= 0 || err_fd_ >= 0) {
        drain(moment);
    } else {
        std::this_thread::sleep_for(moment);
    }
}

bool Child::read_until(const std::function<bool(const std::string &)> &done,
                       Clock::duration timeout)
{
    const auto deadline = Clock::now() + timeout;
    // done is tested before any read, so output already collected can satisfy it at once. End of
    // file on standard output without done gives false.
    while (!done(out_)) {
        if (out_fd_ < 0 || Clock::now() >= deadline) {
            return false;
        }
        drain(std::chrono::milliseconds(10));
    }
    return true;
}

bool Child::still_running_after(Clock::duration grace)
{
    const auto deadline = Clock::now() + grace;
    while (Clock::now() < deadline) {
        // Checked about every 10 ms, with output read between checks, and checked once more after
        // the deadline.
        if (running_ && reap(false)) {
            return false;
        }
        pause();
    }
    return running_ && !reap(false);
}

bool Child::wait(Clock::duration timeout)
{
    const auto deadline = Clock::now() + timeout;
    while (running_ && !reap(false)) {
        if (Clock::now() >= deadline) {
            // After a kill, the blocking reap leaves status() at 137.
            kill(pid_, SIGKILL);
            reap(true);
            return false;
        }
        pause();
    }
    // Output written just before the end may still be in the pipes. A
    // helper process the launcher left behind may hold them open, so end
    // of file is not awaited for long.
    drain(std::chrono::milliseconds(500));
    if (!out_file_.empty()) {
        // Output sent to a file is read only after the program has ended, and it replaces out_.
        out_ = read_file(out_file_);
    }
    return true;
}

// For example, a, newline, b shows as "a\nb" with the quotes included.
std::string visible(const std::string &text)
{
    std::ostringstream shown;
    shown << '"';
    for (const char c : text) {
        switch (c) {
        case '\n':
            shown << "\\n";
            break;
        case '\r':
            shown << "\\r";
            break;
        case '\t':
            shown << "\\t";
            break;
        case '"':
            shown << "\\\"";
            break;
        case '\\':
            shown << "\\\\";
            break;
        default:
            // The cast keeps bytes from 0x80 up printed as they are. Other control bytes show in
            // unpadded hex, so 0x07 becomes \x7 and 0x1b becomes \x1b.
            if (static_cast<unsigned char>(c) < 0x20) {
                shown << "\\x" << std::hex << static_cast<int>(c) << std::dec;
            } else {
                shown << c;
            }
        }
    }
    shown << '"';
    return shown.str();
}

} // namespace blackbox
