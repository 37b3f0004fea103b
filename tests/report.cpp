// SPDX-License-Identifier: MIT
#include "report.hpp"

#include <cctype>

#include "child.hpp"
#include "expected_report.hpp"

namespace blackbox {
namespace {

// The report as the program writes it on Linux (expected-report.txt, which
// the build puts in expected_report.hpp), with <A> for main's address and
// <B> for testfunc's.
const std::string template_report(expected_report);

std::string replaced(std::string text, const std::string &from, const std::string &to)
{
    // The search resumes after the inserted text, so a to that contains from is not replaced
    // again. Replacing "\n" with "\r\n" gives each line end exactly one \r.
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

// The last line up to main's address: the message the program waits after.
std::string last_message()
{
    // The last newline plus one is where the last line starts; the message runs from there up to
    // the last <A>.
    const auto line = template_report.rfind('\n') + 1;
    return template_report.substr(line, template_report.rfind("<A>") - line);
}

bool is_hex_digit(char c)
{
    return std::isxdigit(static_cast<unsigned char>(c)) != 0;
}

// Whether address is 0x and lowercase hex digits without leading zeros.
testing::AssertionResult well_formed(const std::string &address)
{
    // The part after "0x". The test below rejects "0x", "0X1f", "0xAB" and "0x0a1", for example.
    const std::string digits = address.substr(2);
    const bool lowercase_hex = digits.find_first_not_of("0123456789abcdef") == std::string::npos;
    if (address.rfind("0x", 0) == 0 && !digits.empty() && digits[0] != '0' && lowercase_hex) {
        return testing::AssertionSuccess();
    }
    return testing::AssertionFailure()
           << "address " << address << " is not 0x and lowercase hex without leading zeros";
}

testing::AssertionResult same_bytes(const std::string &expected, const std::string &actual)
{
    if (expected == actual) {
        return testing::AssertionSuccess();
    }
    return testing::AssertionFailure()
           << "\nexpected: " << visible(expected) << "\n  actual: " << visible(actual);
}

} // namespace

// Loose on purpose: 0x or 0X followed by at least one hex digit of either case, so a bare "0x" is
// not an address.
std::vector<std::string> addresses_in(const std::string &out)
{
    std::vector<std::string> found;
    for (std::size_t at = 0; at + 2 < out.size(); ++at) {
        if (out[at] == '0' && (out[at + 1] == 'x' || out[at + 1] == 'X') &&
            is_hex_digit(out[at + 2])) {
            std::size_t end = at + 2;
            while (end < out.size() && is_hex_digit(out[end])) {
                ++end;
            }
            found.push_back(out.substr(at, end - at));
            // The loop's ++at then resumes just past the address, so its digits are never scanned
            // again.
            at = end - 1;
        }
    }
    return found;
}

std::string report(const std::string &a, const std::string &b, const std::string &nl)
{
    // Line ends are converted first, then the two placeholders are filled in with the addresses.
    return replaced(replaced(replaced(template_report, "\n", nl), "<A>", a), "<B>", b);
}

std::string report_before_call(const std::string &a, const std::string &nl)
{
    // The position of the second newline; the substring keeps it, so the result ends with a line
    // end.
    const auto line_2_end = template_report.find('\n', template_report.find('\n') + 1);
    return replaced(replaced(template_report.substr(0, line_2_end + 1), "\n", nl), "<A>", a);
}

testing::AssertionResult is_report(const std::string &out, const std::string &nl)
{
    const auto addresses = addresses_in(out);
    if (addresses.size() != 4) {
        return testing::AssertionFailure()
               << "expected 4 addresses, found " << addresses.size() << " in " << visible(out);
    }
    const std::string &a = addresses[0];
    const std::string &b = addresses[2];
    if (auto result = well_formed(a); !result) {
        return result;
    }
    if (auto result = well_formed(b); !result) {
        return result;
    }
    if (a == b) {
        return testing::AssertionFailure()
               << "main's and testfunc's integers share the address " << a;
    }
    // Every byte must match the report built from a and b, line ends included.
    return same_bytes(report(a, b, nl), out);
}

testing::AssertionResult is_report_before_call(const std::string &out, const std::string &nl)
{
    const auto addresses = addresses_in(out);
    if (addresses.size() != 1) {
        return testing::AssertionFailure()
               << "expected 1 address, found " << addresses.size() << " in " << visible(out);
    }
    if (auto result = well_formed(addresses[0]); !result) {
        return result;
    }
    return same_bytes(report_before_call(addresses[0], nl), out);
}

bool shows_last_line(const std::string &out)
{
    const std::string returned = last_message();
    // The last message plus "0x" must be followed by at least one more byte. Output that ends
    // "...is: 0x" gives false, while output that ends "...is: 0x5" gives true.
    const auto at = out.rfind(returned + "0x");
    return at != std::string::npos && out.size() > at + returned.size() + 2;
}

} // namespace blackbox
