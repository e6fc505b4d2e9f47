#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The textual forms the program's users type: OSC arguments, targets, hex bytes and float lists.
// Each parser returns nothing and says why in `error` when the text is not of its form.
namespace cli {

// One OSC argument as the user wrote it.
struct OscArgument {
    enum class Kind { Float, Int, String, Vector };
    Kind kind = Kind::Float;
    float values[3] = {0.0f, 0.0f, 0.0f}; // Float: values[0]; Vector: all three
    std::int32_t intValue = 0;            // Int
    std::string text;                     // String
};

// The largest magnitude an int argument may have: it travels as a Value channel's float, which
// holds every integer exactly only up to 2^24.
constexpr std::int32_t kLargestExactInt = 16777216;

// A plain decimal number ("1", "-2.5", ".5", "1e3") or inf, infinity or nan (with an optional
// sign, in any case) is a float; "i:N" an int32; "s:TEXT" a string
// (TEXT may be empty); "v:X,Y,Z" a vector of three floats; any other word is a string. Numbers
// outside the float range, ints that are not whole or exceed kLargestExactInt, and vectors of
// other than three numbers are refused.
std::optional<OscArgument> ParseOscArgument(const std::string& word, std::string& error);

// Whether the text is a plain decimal number: optional sign, digits with an optional fraction,
// optional exponent. Words such as "inf", "nan" or "0x10" are not.
bool IsPlainNumber(const std::string& text);

// Whether a word is a number as the program reads numbers: a plain decimal number, or inf,
// infinity or nan with an optional sign (in any case).
bool IsNumberWord(const std::string& word);

// A finite float written as a plain decimal number.
std::optional<float> ParseFloat(const std::string& text, std::string& error);

// Exactly `count` floats separated by commas.
std::optional<std::vector<float>> ParseFloatList(const std::string& text, std::size_t count,
                                                 std::string& error);

// Where datagrams go.
struct Target {
    std::string address = "127.0.0.1"; // dotted IPv4 in canonical form
    std::uint16_t port = 5000;
};

// "ADDR:PORT" or "ADDR" (port 5000). ADDR must be a dotted IPv4 address and PORT 1 to 65535. The
// address comes back in canonical form, so the sender reads it exactly as it was checked here.
std::optional<Target> ParseTarget(const std::string& text, std::string& error);

// Option values. Each message names the option and says in words what it takes.
// A whole number from 0 to the largest the 64-bit counter holds.
std::optional<std::uint64_t> ParseCount(const char* option, const std::string& text,
                                        std::string& error);
// A finite number of 0 or more (a rate, or seconds).
std::optional<double> ParseNonNegative(const char* option, const char* takes,
                                       const std::string& text, std::string& error);
// A port from 0 (a free one) to 65535.
std::optional<std::uint16_t> ParsePort(const char* option, const std::string& text,
                                       std::string& error);
// A dotted IPv4 address in the strict form the sender reads: four parts of 0 to 255, no
// leading zeros.
std::optional<std::string> ParseIPv4(const std::string& text, std::string& error);

// Pairs of hex digits, upper or lower case; blanks and ':' between pairs are ignored.
std::optional<std::vector<unsigned char>> ParseHex(const std::string& text, std::string& error);

} // namespace cli
