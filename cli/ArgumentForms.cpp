/*
 * Turns words typed by a user into typed values, refusing a word as a whole rather than keeping
 * the part that reads well. Small shape checks come first or back up std::from_chars, which
 * converts without regard to locale and reports where it stopped. The larger forms build on the
 * smaller: ParseOscArgument uses ParseFloatList, which splits the text and hands the items to
 * ParseFloat, which asks IsPlainNumber first. No state is shared between calls; a parser fills
 * error when it returns nothing and leaves it untouched on success.
 */
#include "cli/ArgumentForms.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace cli {

namespace {

bool StartsWith(const std::string& text, const char* prefix) {
    // Searching backwards from position 0 can match only at the start, so the rest of the text is
    // not scanned.
    return text.rfind(prefix, 0) == 0;
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Reads a whole integer (optional sign, digits) into value.
bool ParseWholeInteger(const std::string& text, long long& value) {
    const char* begin = text.data();
    const char* end = begin + text.size();
    // std::from_chars reads a leading minus but not a plus, so the plus is stepped over by hand.
    if (begin != end && *begin == '+')
        ++begin;
    if (begin == end || (*begin == '-' && begin + 1 == end))
        return false;
    auto [stop, ec] = std::from_chars(begin, end, value);
    // Both tests are needed: ec catches overflow of long long, and stop catches trailing
    // characters, as in "12x", where from_chars succeeds after 12.
    return ec == std::errc() && stop == end;
}

// Folds ASCII capitals of text only, so lower must already be in lower case.
bool EqualsIgnoringCase(const char* text, const char* lower) {
    for (; *text != '\0' && *lower != '\0'; ++text, ++lower)
        if ((*text >= 'A' && *text <= 'Z' ? *text - 'A' + 'a' : *text) != *lower)
            return false;
    // The loop ends where either string ends; they are equal only if both ended there. "inf"
    // against "infinity" compares the terminator with 'i' and fails.
    return *text == *lower;
}

// inf, infinity and nan with an optional sign, in any case.
bool IsSpecialFloat(const std::string& word, float& value) {
    // c_str() ends in a null, so an empty word can be looked at here and simply matches none of
    // the names. value is written only on a match.
    const char* text = word.c_str();
    const bool negative = *text == '-';
    if (*text == '+' || *text == '-')
        ++text;
    if (EqualsIgnoringCase(text, "inf") || EqualsIgnoringCase(text, "infinity"))
        value = negative ? -std::numeric_limits<float>::infinity()
                         : std::numeric_limits<float>::infinity();
    else if (EqualsIgnoringCase(text, "nan"))
        value = negative ? -std::numeric_limits<float>::quiet_NaN()
                         : std::numeric_limits<float>::quiet_NaN();
    else
        return false;
    return true;
}

// Whether text is an IPv4 address in the strict dotted form: four decimal parts of 0 to 255, no
// leading zeros (which the sender's inet_addr would read as octal), nothing else.
bool IsDottedIPv4(const std::string& text) {
    int parts = 0;
    std::size_t i = 0;
    while (parts < 4) {
        // A dot is required before each part except the first, so a leading dot fails on the
        // missing digits instead.
        if (parts > 0) {
            if (i >= text.size() || text[i] != '.')
                return false;
            ++i;
        }
        const std::size_t first = i;
        int value = 0;
        // Stopping after three digits keeps value at 999 or less. A fourth digit stays unread and
        // then fails the test for a dot or for the end of the text.
        while (i < text.size() && IsDigit(text[i]) && i - first < 3)
            value = value * 10 + (text[i++] - '0');
        const std::size_t digits = i - first;
        // A lone "0" passes, while "01" and "256" are refused.
        if (digits == 0 || value > 255 || (digits > 1 && text[first] == '0'))
            return false;
        ++parts;
    }
    // Four parts may leave text over: "1.2.3.4.5" stops before ".5" and is refused here.
    return i == text.size();
}

} // namespace

bool IsPlainNumber(const std::string& text) {
    std::size_t i = 0;
    const std::size_t n = text.size();
    if (i < n && (text[i] == '+' || text[i] == '-'))
        ++i;
    // Counts digits on both sides of the point together, so "5." and ".5" pass but "." and a bare
    // sign do not.
    std::size_t digits = 0;
    while (i < n && IsDigit(text[i]))
        ++i, ++digits;
    if (i < n && text[i] == '.') {
        ++i;
        while (i < n && IsDigit(text[i]))
            ++i, ++digits;
    }
    if (digits == 0)
        return false;
    if (i < n && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < n && (text[i] == '+' || text[i] == '-'))
            ++i;
        std::size_t exponentDigits = 0;
        while (i < n && IsDigit(text[i]))
            ++i, ++exponentDigits;
        // Once an 'e' is seen it needs digits of its own: "1e" and "1e+" are no numbers.
        if (exponentDigits == 0)
            return false;
    }
    return i == n;
}

bool IsNumberWord(const std::string& word) {
    float ignored = 0.0f;
    return IsPlainNumber(word) || IsSpecialFloat(word, ignored);
}

std::optional<float> ParseFloat(const std::string& text, std::string& error) {
    // This check keeps out "inf" and "nan", which from_chars would accept. It also proves the text
    // is not empty, so the first character can be read below without a test.
    if (!IsPlainNumber(text)) {
        error = "\"" + text + "\" is not a number";
        return std::nullopt;
    }
    const char* begin = text.data();
    const char* end = begin + text.size();
    if (*begin == '+')
        ++begin;
    float value = 0.0f;
    auto [stop, ec] = std::from_chars(begin, end, value);
    // A well-formed number can still be too large: "1e39" exceeds the largest float, about 3.4e38,
    // and gets its own message.
    if (ec == std::errc::result_out_of_range || (ec == std::errc() && !std::isfinite(value))) {
        error = "\"" + text + "\" is out of the float range";
        return std::nullopt;
    }
    if (ec != std::errc() || stop != end) {
        error = "\"" + text + "\" is not a number";
        return std::nullopt;
    }
    return value;
}

std::optional<std::vector<float>> ParseFloatList(const std::string& text, std::size_t count,
                                                 std::string& error) {
    std::vector<float> values;
    std::size_t start = 0;
    // For "1,2,3" start moves through 0, 2 and 4, and the last item runs to the end of the text.
    // An empty item, from "1,,2", a trailing comma or empty text, is refused by ParseFloat.
    while (true) {
        std::size_t comma = text.find(',', start);
        std::string item =
            text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        std::optional<float> value = ParseFloat(item, error);
        if (!value)
            return std::nullopt;
        values.push_back(*value);
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    // Counted after parsing, so a bad item is reported ahead of a wrong count.
    if (values.size() != count) {
        error = "expected " + std::to_string(count) + " numbers separated by commas, got " +
                std::to_string(values.size());
        return std::nullopt;
    }
    return values;
}

// The order of the tests decides the type: prefixes come first, so "s:5" is a string though "5" is
// a float, and whatever fits no form ends as a string.
std::optional<OscArgument> ParseOscArgument(const std::string& word, std::string& error) {
    OscArgument argument;
    if (StartsWith(word, "i:")) {
        long long value = 0;
        if (!ParseWholeInteger(word.substr(2), value)) {
            error = "\"" + word + "\": i:N takes a whole number";
            return std::nullopt;
        }
        // Tested while still a long long, so the narrowing to 32 bits below cannot lose anything.
        if (value < -kLargestExactInt || value > kLargestExactInt) {
            error = "\"" + word + "\": i:N takes whole numbers from -" +
                    std::to_string(kLargestExactInt) + " to " + std::to_string(kLargestExactInt) +
                    " (the encoder reads ints from a float)";
            return std::nullopt;
        }
        argument.kind = OscArgument::Kind::Int;
        argument.intValue = static_cast<std::int32_t>(value);
        return argument;
    }
    if (StartsWith(word, "s:")) {
        argument.kind = OscArgument::Kind::String;
        argument.text = word.substr(2);
        return argument;
    }
    if (StartsWith(word, "v:")) {
        std::optional<std::vector<float>> values = ParseFloatList(word.substr(2), 3, error);
        if (!values) {
            // The right side is built before the assignment, so the reason left by ParseFloatList
            // is kept at the end of the longer message.
            error = "\"" + word + "\": v:X,Y,Z takes three numbers: " + error;
            return std::nullopt;
        }
        argument.kind = OscArgument::Kind::Vector;
        for (std::size_t i = 0; i < 3; ++i)
            argument.values[i] = (*values)[i];
        return argument;
    }
    // Writes straight into values[0] on a match. Without this step "inf" would fall through to the
    // string case, since IsPlainNumber refuses it.
    if (IsSpecialFloat(word, argument.values[0])) {
        argument.kind = OscArgument::Kind::Float;
        return argument;
    }
    if (IsPlainNumber(word)) {
        std::optional<float> value = ParseFloat(word, error);
        // A word shaped like a number but out of range, such as "1e39", is an error and does not
        // fall back to a string.
        if (!value)
            return std::nullopt;
        argument.kind = OscArgument::Kind::Float;
        argument.values[0] = *value;
        return argument;
    }
    // Words such as "0x10" or "1.2.3" arrive here and are kept unchanged.
    argument.kind = OscArgument::Kind::String;
    argument.text = word;
    return argument;
}

std::optional<std::uint64_t> ParseCount(const char* option, const std::string& text,
                                        std::string& error) {
    // With an unsigned target from_chars accepts no minus, so "-1" is refused as malformed.
    std::uint64_t value = 0;
    const char* begin = text.data();
    const char* end = begin + text.size();
    if (begin != end && *begin == '+')
        ++begin;
    auto [stop, ec] = std::from_chars(begin, end, value);
    // On overflow from_chars still moves past all the digits. If it reached the end, the text was
    // a whole number that is merely too large; with trailing characters the general message below
    // applies.
    if (ec == std::errc::result_out_of_range && stop == end) {
        error = std::string(option) + " " + text + " is more than the counter holds (at most " +
                std::to_string(std::numeric_limits<std::uint64_t>::max()) + ")";
        return std::nullopt;
    }
    if (begin == end || ec != std::errc() || stop != end) {
        error = std::string(option) + " takes a whole number, 0 or more, not \"" + text + "\"";
        return std::nullopt;
    }
    return value;
}

std::optional<double> ParseNonNegative(const char* option, const char* takes,
                                       const std::string& text, std::string& error) {
    double value = 0.0;
    const char* begin = text.data();
    const char* end = begin + text.size();
    if (begin != end && *begin == '+')
        ++begin;
    auto [stop, ec] = std::from_chars(begin, end, value);
    // The conversion has already run, but its result counts only if the text is also a plain
    // number, which shuts out "inf" and "nan". "-0" passes, because negative zero is not less than
    // 0.
    if (!IsPlainNumber(text) || ec != std::errc() || stop != end || !std::isfinite(value) ||
        value < 0.0) {
        error = std::string(option) + " takes " + takes + ", not \"" + text + "\"";
        return std::nullopt;
    }
    return value;
}

std::optional<std::uint16_t> ParsePort(const char* option, const std::string& text,
                                       std::string& error) {
    long long port = -1;
    // The range is checked before the cast to 16 bits, where 65536 would wrap to 0.
    if (!ParseWholeInteger(text, port) || port < 0 || port > 65535) {
        error = std::string(option) + " takes a port number from 0 to 65535 (0 picks a free " +
                "one), not \"" + text + "\"";
        return std::nullopt;
    }
    return static_cast<std::uint16_t>(port);
}

std::optional<std::string> ParseIPv4(const std::string& text, std::string& error) {
    if (!IsDottedIPv4(text)) {
        error = "\"" + text + "\": expected a dotted IPv4 address such as 127.0.0.1";
        return std::nullopt;
    }
    // The strict form allows one spelling per address, so the text can be returned as it is.
    return text;
}

std::optional<Target> ParseTarget(const std::string& text, std::string& error) {
    Target target;
    std::string address = text;
    std::size_t colon = text.rfind(':');
    if (colon != std::string::npos) {
        address = text.substr(0, colon);
        long long port = 0;
        // Port 0 is refused here, unlike in ParsePort, since a destination needs a real port. The
        // port is checked before the address, so its message wins when both are wrong.
        if (!ParseWholeInteger(text.substr(colon + 1), port) || port < 1 || port > 65535) {
            error = "\"" + text + "\": the port must be a number from 1 to 65535";
            return std::nullopt;
        }
        target.port = static_cast<std::uint16_t>(port);
    }
    if (!IsDottedIPv4(address)) {
        error = "\"" + text + "\": expected a dotted IPv4 address such as 127.0.0.1";
        return std::nullopt;
    }
    target.address = address;
    return target;
}

std::optional<std::vector<unsigned char>> ParseHex(const std::string& text, std::string& error) {
    std::vector<unsigned char> bytes;
    int pending = -1; // the high nibble read so far, or -1
    for (char c : text) {
        if (c == ' ' || c == '\t' || c == ':') {
            // A separator may not split a pair: "A B" is refused, while "0A:ff" gives the bytes 10
            // and 255. Empty text or separators alone give an empty vector, not an error.
            if (pending >= 0) {
                error = "hex bytes need two digits each";
                return std::nullopt;
            }
            continue;
        }
        int nibble = -1;
        if (c >= '0' && c <= '9')
            nibble = c - '0';
        else if (c >= 'a' && c <= 'f')
            nibble = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            nibble = c - 'A' + 10;
        if (nibble < 0) {
            error = std::string("'") + c + "' is not a hex digit";
            return std::nullopt;
        }
        if (pending < 0) {
            pending = nibble;
        } else {
            // The first digit is the high half: "Af" gives 10 * 16 + 15 = 175.
            bytes.push_back(static_cast<unsigned char>(pending * 16 + nibble));
            pending = -1;
        }
    }
    // An odd number of digits leaves one waiting at the end, as in "0A1".
    if (pending >= 0) {
        error = "hex bytes need two digits each";
        return std::nullopt;
    }
    return bytes;
}

} // namespace cli
