// Runs the program at a terminal, as a person would, through a
// pseudo-terminal: the report must be on screen while the program waits,
// blank lines must not end the wait, and a number must.

#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <string>
#include <thread>

#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "child.hpp"
#include "report.hpp"

namespace blackbox {
namespace {

using std::chrono::milliseconds;

const auto timeout = std::chrono::seconds(10);
const auto grace = milliseconds(300);

class Terminal : public testing::Test {
protected:
    void SetUp() override
    {
        pid_ = forkpty(&master_, nullptr, nullptr, nullptr);
        ASSERT_GE(pid_, 0) << "forkpty failed";
        if (pid_ == 0) {
            std::signal(SIGPIPE, SIG_DFL);
            execl(PROGRAM, PROGRAM, static_cast<char *>(nullptr));
            _exit(127);
        }
    }

    void TearDown() override
    {
        if (pid_ > 0 && !ended_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (master_ >= 0) {
            close(master_);
        }
    }

    // Reads the screen for up to the given time, or until done holds.
    template <typename Done>
    bool watch(Clock::duration limit, Done done)
    {
        const auto deadline = Clock::now() + limit;
        while (!done()) {
            if (Clock::now() >= deadline) {
                return false;
            }
            pollfd fd{master_, POLLIN, 0};
            if (poll(&fd, 1, 10) > 0) {
                std::array<char, 4096> buffer{};
                const ssize_t n = read(master_, buffer.data(), buffer.size());
                if (n > 0) {
                    screen_.append(buffer.data(), static_cast<std::size_t>(n));
                } else if (n < 0 && errno != EINTR && errno != EAGAIN) {
                    // The terminal hung up: the program has ended.
                    std::this_thread::sleep_for(milliseconds(10));
                }
            }
            check_ended();
        }
        return true;
    }

    bool still_waiting_after(Clock::duration limit)
    {
        watch(limit, [this] { return ended_; });
        return !ended_;
    }

    void type(const std::string &keys)
    {
        ASSERT_EQ(write(master_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
    }

    void check_ended()
    {
        int raw = 0;
        if (!ended_ && waitpid(pid_, &raw, WNOHANG) == pid_) {
            ended_ = true;
            status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
        }
    }

    pid_t pid_ = -1;
    int master_ = -1;
    std::string screen_;
    bool ended_ = false;
    int status_ = -1;
};

TEST_F(Terminal, ShowsTheReportThenWaitsUntilANumberIsTyped)
{
    ASSERT_TRUE(watch(timeout, [this] { return shows_last_line(screen_); }))
        << "line 7 never appeared; screen: " << visible(screen_);
    ASSERT_TRUE(still_waiting_after(grace)) << "ended before anything was typed";
    // The terminal turns each line end into a carriage return and a line feed.
    EXPECT_TRUE(is_report(screen_, "\r\n"));

    type("\n");
    EXPECT_TRUE(still_waiting_after(grace)) << "Enter on an empty line ended the wait";
    type("    \n");
    EXPECT_TRUE(still_waiting_after(grace)) << "a line of spaces ended the wait";

    type("42\n");
    ASSERT_TRUE(watch(timeout, [this] { return ended_; })) << "a number did not end the wait";
    EXPECT_EQ(status_, 0);
}

} // namespace
} // namespace blackbox
