#include "report.hpp"

#include <iterator>
#include <regex>
#include <vector>

#include "child.hpp"

namespace blackbox {
namespace {

const std::string before = " Before testfunc      newptr is: ";
const std::string inside = " inside fuct newptr is: ";
const std::string changed = " inside fuct newptr changed to: ";
const std::string returned = " Return from testfunc newptr is: ";

std::vector<std::string> addresses_in(const std::string &out)
{
    // Deliberately loose, so that a wrongly formed address is found and
    // then reported, rather than silently skipped.
    static const std::regex any_address("0[xX][0-9a-fA-F]+");
    std::vector<std::string> found;
    for (auto match = std::sregex_iterator(out.begin(), out.end(), any_address);
         match != std::sregex_iterator(); ++match) {
        found.push_back(match->str());
    }
    return found;
}

testing::AssertionResult well_formed(const std::string &address)
{
    static const std::regex address_form("0x[1-9a-f][0-9a-f]*");
    if (std::regex_match(address, address_form)) {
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
    return testing::AssertionFailure() << "\nexpected: " << visible(expected)
                                       << "\n  actual: " << visible(actual);
}

} // namespace

std::string report(const std::string &a, const std::string &b, const std::string &nl)
{
    return report_before_call(a, nl) + nl + inside + a + nl + changed + b + nl + nl + returned +
           a;
}

std::string report_before_call(const std::string &a, const std::string &nl)
{
    return nl + before + a + nl;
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
    const auto at = out.rfind(returned + "0x");
    return at != std::string::npos && out.size() > at + returned.size() + 2;
}

} // namespace blackbox
