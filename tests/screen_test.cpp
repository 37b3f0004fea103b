// SPDX-License-Identifier: MIT
// Runs the program at a terminal, as a person would, and checks what the
// person sees. The program runs on a pseudo-terminal of 80 by 25; a
// terminal emulator (libvterm) turns whatever reaches the terminal into
// rows of text and a cursor position, so a program that draws its text
// with cursor movements and erasures, as Wine's console does, is judged by
// the same screen as one that writes it plainly.

#include <algorithm>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>
#include <vterm.h>

#include "child.hpp"
#include "report.hpp"
#include "typing_cases.hpp"
#include "under_test.hpp"

namespace blackbox {
namespace {

constexpr int rows = 25;
constexpr int columns = 80;

struct Cursor {
    int row = 0;
    int column = 0;
    bool operator==(const Cursor &) const = default;
};

// What a person sees: each row's text without its trailing blanks, and
// where the cursor stands, its row and column counted from 1.
struct Screen {
    std::vector<std::string> rows;
    Cursor cursor;
};

// The screen while the program waits for its number, a being main's
// address and b testfunc's: the seven lines of the report, the rest blank,
// and the cursor right after the address on row 7; each of the lines in
// keeps_waiting (typed, echoed and read) moves it down a row.
Screen waiting_screen(const std::string &a, const std::string &b, int lines_typed)
{
    Screen expected;
    std::istringstream lines(report(a, b, "\n"));
    for (std::string line; std::getline(lines, line);) {
        expected.rows.push_back(line);
    }
    const int last = static_cast<int>(expected.rows.back().size());
    expected.rows.resize(rows);
    expected.cursor = lines_typed == 0 ? Cursor{7, last + 1} : Cursor{7 + lines_typed, 1};
    return expected;
}

// Whether actual is the screen the program should show while it waits;
// if not, the two screens row by row.
testing::AssertionResult shows_waiting_screen(const Screen &actual, int lines_typed)
{
    // Rows 1 to 7 must be the report itself, which is_report also checks
    // for the addresses' form and for two distinct integers.
    std::string report_rows = actual.rows[0];
    for (std::size_t row = 1; row < 7; ++row) {
        report_rows += "\n" + actual.rows[row];
    }
    testing::AssertionResult result = is_report(report_rows, "\n");

    // The addresses differ from run to run, so the expected screen takes
    // main's from row 2 and testfunc's from row 5.
    const auto found = addresses_in(actual.rows[1] + " " + actual.rows[4]);
    const Screen expected =
        waiting_screen(!found.empty() ? found[0] : "(main's address)",
                       found.size() > 1 ? found[1] : "(testfunc's address)", lines_typed);
    if (result && actual.rows == expected.rows && actual.cursor == expected.cursor) {
        return result;
    }
    if (result) {
        result = testing::AssertionFailure() << "the screen differs from what it should be";
    }
    result << "\nrow  expected | actual, each row quoted; * marks a row that differs";
    for (std::size_t row = 0; row < expected.rows.size(); ++row) {
        const bool same = expected.rows[row] == actual.rows[row];
        if (same && expected.rows[row].empty() && row >= 7) {
            continue;
        }
        result << "\n"
               << (same ? ' ' : '*') << (row < 9 ? " " : "") << row + 1 << "  "
               << visible(expected.rows[row]) << " | " << visible(actual.rows[row]);
    }
    result << "\ncursor expected at row " << expected.cursor.row << ", column "
           << expected.cursor.column << "; it is at row " << actual.cursor.row << ", column "
           << actual.cursor.column << "; blank rows after 7 are left out";
    return result;
}

// The program at a terminal: a pseudo-terminal, and an emulator that
// shows what reaches it.
class Terminal : public ProgramTest {
protected:
    void SetUp() override
    {
        ProgramTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        vterm_ = vterm_new(rows, columns);
        vterm_set_utf8(vterm_, 1);
        // Answers the terminal owes the program (to a cursor position
        // query, say) go back to it, as a real terminal's would.
        vterm_output_set_callback(vterm_, answer, this);
        screen_ = vterm_obtain_screen(vterm_);
        vterm_screen_reset(screen_, 1);

        Launch launch = launch_of(PROGRAM);
        launch.terminal = TerminalSize{rows, columns};
        program_.emplace(launch);
        program_->on_output([this](std::string_view bytes) {
            vterm_input_write(vterm_, bytes.data(), bytes.size());
        });
    }

    void TearDown() override
    {
        program_.reset();
        if (vterm_ != nullptr) {
            vterm_free(vterm_);
        }
    }

    static void answer(const char *bytes, std::size_t length, void *terminal)
    {
        static_cast<Terminal *>(terminal)->program_->type(std::string_view(bytes, length));
    }

    // Reads what reaches the terminal for up to limit, or until done holds.
    template <typename Done>
    bool watch(Clock::duration limit, Done done)
    {
        return program_->read_until([&](const std::string & /*received*/) { return done(); },
                                    limit);
    }

    [[nodiscard]] Screen screen() const
    {
        Screen shown;
        for (int row = 0; row < rows; ++row) {
            std::string text;
            for (int column = 0; column < columns; ++column) {
                VTermScreenCell cell{};
                vterm_screen_get_cell(screen_, VTermPos{row, column}, &cell);
                // An erased cell reads as a blank; these screens show
                // nothing but ASCII.
                const uint32_t c = cell.chars[0];
                text += c == 0 ? ' ' : c < 0x80 ? static_cast<char>(c) : '?';
            }
            text.erase(text.find_last_not_of(' ') + 1);
            shown.rows.push_back(text);
        }
        VTermPos at{};
        vterm_state_get_cursorpos(vterm_obtain_state(vterm_), &at);
        shown.cursor = Cursor{at.row + 1, at.col + 1};
        return shown;
    }

    // Waits for the whole report to be on screen, and then a moment more,
    // in which the program must not end.
    void await_report()
    {
        ASSERT_TRUE(watch(timeout, [this] { return shows_last_line(screen().rows[6]); }))
            << "row 7 never showed main's address; the terminal received "
            << visible(program_->out());
        ASSERT_TRUE(program_->still_running_after(grace))
            << "ended before anything was typed; status " << program_->status();
    }

    VTerm *vterm_ = nullptr;
    VTermScreen *screen_ = nullptr;
    std::optional<Child> program_;
};

// What a person types at the waiting program (typing.json): lines that
// must keep it waiting, then the input that must end the run.
class AtTerminal : public Terminal, public testing::WithParamInterface<TypingCase> {};

TEST_P(AtTerminal, ShowsTheReportAndWaitsForANumber)
{
    const TypingCase &keys = GetParam();
    await_report();
    const Screen waiting = screen();
    EXPECT_TRUE(shows_waiting_screen(waiting, 0));
    // Messages 1 and 4 are of equal length, so that the eye can compare
    // main's address before and after the call.
    EXPECT_EQ(waiting.rows[1].find("0x"), waiting.rows[6].find("0x"))
        << "the addresses on rows 2 and 7 do not line up";

    int lines_typed = 0;
    for (const std::string &line : keys.keeps_waiting) {
        program_->type(line);
        ++lines_typed;
        // The echo of Enter moving the cursor down shows the line was
        // taken; the program then has a moment to end, which it must not.
        watch(timeout, [&] { return screen().cursor.row == 7 + lines_typed; });
        ASSERT_TRUE(program_->still_running_after(grace)) << "ended after " << visible(line);
        EXPECT_TRUE(shows_waiting_screen(screen(), lines_typed)) << "after " << visible(line);
    }

    program_->type(keys.input);
    ASSERT_TRUE(program_->wait(timeout)) << visible(keys.input) << " did not end the wait";
    EXPECT_EQ(program_->status(), 0);
}

std::string keys_name(const testing::TestParamInfo<TypingCase> &param_info)
{
    return param_info.param.name;
}

#ifdef TEST_WINDOWS
constexpr bool on_windows = true;
#else
constexpr bool on_windows = false;
#endif

// The cases that hold on this platform.
std::vector<TypingCase> typing_cases_here()
{
    std::vector<TypingCase> here;
    std::copy_if(typing_cases.begin(), typing_cases.end(), std::back_inserter(here),
                 [](const TypingCase &keys) { return !on_windows || keys.on_windows; });
    return here;
}

INSTANTIATE_TEST_SUITE_P(Typing, AtTerminal, testing::ValuesIn(typing_cases_here()), keys_name);

#ifndef TEST_WINDOWS
// What the screen cannot show: that nothing but the report reaches the
// terminal, no control sequence and no trailing blank, each line end made
// a carriage return and a line feed by the terminal itself. (Wine's
// console draws with control sequences, so this holds on Linux only.)
TEST_F(Terminal, ReceivesTheReportAndNothingElse)
{
    await_report();
    EXPECT_TRUE(is_report(program_->out(), "\r\n"));
}
#endif

} // namespace
} // namespace blackbox
