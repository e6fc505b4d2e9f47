/*
 * Checks how the words of a command line become OSC arguments, targets, bytes and lists of
 * numbers. Most cases sit in tables: a struct holds the word and what should come of it, a
 * parameterised fixture carries one row, and the test body runs once for each row, so a new case
 * is usually one more row. The parsers hand back an optional, and on refusal they leave it empty
 * and put the reason in the error string. The tests therefore assert that a result is there before
 * they read it. What the tables cannot compare, such as NaN, has a test of its own.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "cli/ArgumentForms.h"

namespace {

using cli::OscArgument;
using Kind = cli::OscArgument::Kind;

// Only the fields that belong to the kind are compared; the rest are filler. A Vector row sets x,
// y and z and leaves number at 0 and text empty.
struct FormCase {
    const char* word;
    Kind kind;
    float x, y, z;       // Float: x; Vector: x, y, z
    std::int32_t number; // Int
    const char* text;    // String
};

// Infinity equals itself, so it can stand in the table and be compared like any other float.
constexpr float kInf = std::numeric_limits<float>::infinity();

class ArgumentForm : public testing::TestWithParam<FormCase> {};

// NaN compares unequal even to itself, so a table row with EXPECT_EQ could not pass; std::isnan
// has to decide.
TEST(ArgumentForms, NanInAnyCaseIsAFloat) {
    for (const char* word : {"nan", "NaN", "-nan"}) {
        std::string error;
        std::optional<OscArgument> argument = cli::ParseOscArgument(word, error);
        ASSERT_TRUE(argument) << error;
        EXPECT_EQ(argument->kind, Kind::Float) << word;
        EXPECT_TRUE(std::isnan(argument->values[0])) << word;
    }
}

TEST(ArgumentForms, NumberWordsAreTheNumbersAnOptionCannotBe) {
    for (const char* word : {"-1", "-.5", "-1e3", "+2", "-inf", "-NaN", "7"})
        EXPECT_TRUE(cli::IsNumberWord(word)) << word;
    // The whole word must be a number, not just its start: "-1e" has no digits in its exponent,
    // and "-infx" runs on after the infinity.
    for (const char* word : {"-", "-x", "--count", "-e3", "-1e", "-infx", "-c5"})
        EXPECT_FALSE(cli::IsNumberWord(word)) << word;
}

TEST_P(ArgumentForm, ParsesToItsKindAndValue) {
    const FormCase& c = GetParam();
    std::string error;
    std::optional<OscArgument> argument = cli::ParseOscArgument(c.word, error);
    // Fatal on purpose: the lines below read through the optional, which must not be empty.
    ASSERT_TRUE(argument) << error;
    EXPECT_EQ(argument->kind, c.kind);
    switch (c.kind) {
    case Kind::Float:
        // Compared exactly, not within a tolerance: "0.1" must come out as the very float the
        // compiler makes of 0.1f.
        EXPECT_EQ(argument->values[0], c.x);
        break;
    case Kind::Int:
        EXPECT_EQ(argument->intValue, c.number);
        break;
    case Kind::String:
        EXPECT_EQ(argument->text, c.text);
        break;
    case Kind::Vector:
        EXPECT_EQ(argument->values[0], c.x);
        EXPECT_EQ(argument->values[1], c.y);
        EXPECT_EQ(argument->values[2], c.z);
        break;
    }
}

// A known prefix sets the kind, and only the first is taken off: "s:12" is text although a bare 12
// would be a float, and "s:i:3" keeps "i:3". An unknown prefix, as in "x:1", leaves the whole word
// a string.
INSTANTIATE_TEST_SUITE_P(
    Forms, ArgumentForm,
    testing::Values(FormCase{"1.5", Kind::Float, 1.5f, 0, 0, 0, ""},
                    FormCase{"-2", Kind::Float, -2.0f, 0, 0, 0, ""},
                    FormCase{"+.5", Kind::Float, 0.5f, 0, 0, 0, ""},
                    FormCase{"1e3", Kind::Float, 1000.0f, 0, 0, 0, ""},
                    FormCase{"0.1", Kind::Float, 0.1f, 0, 0, 0, ""},
                    FormCase{"i:42", Kind::Int, 0, 0, 0, 42, ""},
                    FormCase{"i:-16777216", Kind::Int, 0, 0, 0, -16777216, ""},
                    FormCase{"i:+7", Kind::Int, 0, 0, 0, 7, ""},
                    FormCase{"s:hello world", Kind::String, 0, 0, 0, 0, "hello world"},
                    FormCase{"s:", Kind::String, 0, 0, 0, 0, ""},
                    FormCase{"s:12", Kind::String, 0, 0, 0, 0, "12"},
                    FormCase{"s:i:3", Kind::String, 0, 0, 0, 0, "i:3"},
                    FormCase{"v:1,-2.5,3e2", Kind::Vector, 1.0f, -2.5f, 300.0f, 0, ""},
                    // Bare words that are not plain numbers are strings, as they stand.
                    FormCase{"hello", Kind::String, 0, 0, 0, 0, "hello"},
                    // The words for the floats no digits can write are floats too.
                    FormCase{"inf", Kind::Float, kInf, 0, 0, 0, ""},
                    FormCase{"-inf", Kind::Float, -kInf, 0, 0, 0, ""},
                    FormCase{"+Infinity", Kind::Float, kInf, 0, 0, 0, ""},
                    FormCase{"infinite", Kind::String, 0, 0, 0, 0, "infinite"},
                    FormCase{"nano", Kind::String, 0, 0, 0, 0, "nano"},
                    FormCase{"0x10", Kind::String, 0, 0, 0, 0, "0x10"},
                    FormCase{"1.5.2", Kind::String, 0, 0, 0, 0, "1.5.2"},
                    FormCase{"x:1", Kind::String, 0, 0, 0, 0, "x:1"},
                    FormCase{"-", Kind::String, 0, 0, 0, 0, "-"}));

// The word to refuse, then a fragment its error must contain.
class RefusedArgument : public testing::TestWithParam<std::pair<const char*, const char*>> {};

TEST_P(RefusedArgument, SaysWhy) {
    std::string error;
    EXPECT_FALSE(cli::ParseOscArgument(GetParam().first, error));
    EXPECT_NE(error.find(GetParam().second), std::string::npos) << error;
}

// "i:16777217" is 2^24 + 1, one past the limit, and its error names that limit; -16777216 still
// passes in the table of forms. "v:1,nan,3" is refused although a bare nan is a float. "1e39" lies
// above the largest float, about 3.4e38, and is refused rather than turned into infinity.
INSTANTIATE_TEST_SUITE_P(
    Errors, RefusedArgument,
    testing::Values(std::make_pair("i:", "whole number"), std::make_pair("i:2.9", "whole number"),
                    std::make_pair("i:abc", "whole number"), std::make_pair("i:-", "whole number"),
                    // A Value channel's float holds every integer exactly only up to 2^24.
                    std::make_pair("i:16777217", "16777216"),
                    std::make_pair("i:-99999999999999999999", "whole number"),
                    std::make_pair("v:1,2", "three numbers"),
                    std::make_pair("v:1,2,3,4", "three numbers"),
                    std::make_pair("v:1,,3", "not a number"), std::make_pair("v:", "not a number"),
                    std::make_pair("v:1,nan,3", "not a number"),
                    std::make_pair("1e39", "out of the float range"),
                    std::make_pair("-1e39", "out of the float range")));

struct TargetCase {
    const char* text;
    // The port of a refused row is never looked at.
    const char* address; // null: refused
    std::uint16_t port;
};

class TargetForm : public testing::TestWithParam<TargetCase> {};

TEST_P(TargetForm, ParsesOrRefuses) {
    const TargetCase& c = GetParam();
    std::string error;
    std::optional<cli::Target> target = cli::ParseTarget(c.text, error);
    if (c.address == nullptr) {
        EXPECT_FALSE(target) << c.text;
        EXPECT_FALSE(error.empty());
        // A refused target has no address or port to compare, so the test ends here.
        return;
    }
    ASSERT_TRUE(target) << error;
    EXPECT_EQ(target->address, c.address);
    EXPECT_EQ(target->port, c.port);
}

// A target without a port gets 5000, but a colon with nothing after it is refused. Ports 1 and
// 65535 are the accepted ends, with 0 and 65536 just outside them.
INSTANTIATE_TEST_SUITE_P(
    Targets, TargetForm,
    testing::Values(
        TargetCase{"127.0.0.1:9000", "127.0.0.1", 9000}, TargetCase{"127.0.0.1", "127.0.0.1", 5000},
        TargetCase{"127.1.2.3:65535", "127.1.2.3", 65535},
        TargetCase{"127.0.0.1:1", "127.0.0.1", 1}, TargetCase{"127.0.0.1:0", nullptr, 0},
        TargetCase{"127.0.0.1:65536", nullptr, 0}, TargetCase{"127.0.0.1:", nullptr, 0},
        TargetCase{"127.0.0.1:x", nullptr, 0}, TargetCase{":5000", nullptr, 0},
        // Text the sender's address conversion would read as broadcast or octal.
        TargetCase{"localhost:5000", nullptr, 0}, TargetCase{"127.1:5000", nullptr, 0},
        TargetCase{"0177.0.0.1:5000", nullptr, 0}, TargetCase{"256.0.0.1:5000", nullptr, 0},
        TargetCase{"127.0.0.1 :5000", nullptr, 0}));

TEST(HexForm, ReadsPairsWithSeparators) {
    std::string error;
    // A space or a colon may stand between pairs but need not: "aB00" is read as two bytes, in
    // either case of letter.
    auto bytes = cli::ParseHex("2F 70:aB00", error);
    ASSERT_TRUE(bytes) << error;
    EXPECT_EQ(*bytes, (std::vector<unsigned char>{0x2f, 0x70, 0xab, 0x00}));
    // No digits at all is a valid, empty list of bytes; only the presence of the optional tells it
    // from a refusal.
    auto empty = cli::ParseHex("", error);
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->empty());
}

TEST(HexForm, RefusesOddDigitsAndNonHex) {
    // "a bc" fails because it has three digits, "0x10" because x is no hex digit, and "12-34"
    // because a dash is no separator.
    for (const char* text : {"abc", "a bc", "zz", "0x10", "12-34"}) {
        std::string error;
        EXPECT_FALSE(cli::ParseHex(text, error)) << text;
        EXPECT_FALSE(error.empty()) << text;
    }
}

TEST(FloatList, TakesExactlyTheCount) {
    std::string error;
    // The caller sets the count. Too few numbers are refused, and the error names the count that
    // was expected.
    auto sixteen = cli::ParseFloatList("1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16", 16, error);
    ASSERT_TRUE(sixteen) << error;
    EXPECT_EQ(sixteen->back(), 16.0f);
    EXPECT_FALSE(cli::ParseFloatList("1,2,3", 16, error));
    EXPECT_NE(error.find("expected 16 numbers"), std::string::npos) << error;
}

} // namespace
