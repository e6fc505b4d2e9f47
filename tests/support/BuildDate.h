#pragma once

#include <gmock/gmock.h>

#include <regex>
#include <string>

namespace testing_support {

// A text in the form of the compiler's build date, e.g. "Oct 18 2012" or "Dec  2 2026". Written
// with std::regex: GoogleTest's own regular expressions are POSIX ones on Linux but a simple
// subset without bracket expressions on Windows.
MATCHER(IsBuildDate, "is a build date such as \"Oct 18 2012\"") {
    static const std::regex form("[A-Z][a-z][a-z] [ 1-3][0-9] [0-9][0-9][0-9][0-9]");
    return std::regex_match(std::string(arg), form);
}

} // namespace testing_support
