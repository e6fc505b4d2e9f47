#include <gtest/gtest.h>

#include <string>

#include "PatternCases.h"
#include "catcher/AddressPattern.h"

namespace catcher_tests {
namespace {

using catcher::MatchAddress;

TEST(AddressPattern, MatchesPartByPartAsTheOscRulesSay) {
    struct Case {
        const char* pattern;
        const char* address;
        bool matches;
    };
    const Case cases[] = {
        {"/synth/freq", "/synth/freq", true},
        {"/synth/freq", "/synth/fre", false},
        {"/synth/freq", "/synth/freq/", false},
        {"/synth/*", "/synth/freq", true},
        {"/synth/*", "/synth/", true},
        {"/synth/*", "/synth/freq/x", false}, // a star stays within its part
        {"/*", "/a/b", false},
        {"/*/freq", "/synth/freq", true},
        {"/*a*b*c", "/xaxbxc", true},
        {"/*a*b*c", "/xaxcxb", false},
        {"/**", "/anything", true},
        {"/s?nth", "/synth", true},
        {"/s?nth", "/snth", false},
        {"/a?b", "/a/b", false}, // nor does a question mark match a slash
        {"/?", "/", false},
        {"/voice/[0-9]", "/voice/7", true},
        {"/voice/[0-9]", "/voice/10", false},
        {"/voice/[!0-9]", "/voice/x", true},
        {"/voice/[!0-9]", "/voice/7", false},
        {"/[abc]x", "/bx", true},
        {"/[abc]x", "/dx", false},
        {"/[a-]", "/-", true}, // a dash last in the brackets is itself
        {"/[a-]", "/b", false},
        {"/[-a]", "/-", true},
        {"/[z-a]", "/m", true}, // a range names the same characters either way round
        {"/[!]", "/x", true},
        {"/[]", "/x", false},
        {"/[\x80-\xff]", "/\xe9", true}, // characters compare as unsigned bytes
        {"/[!\x80-\xff]", "/\xe9", false},
        {"/*[0-9]", "/chan12", true},
        {"/{foo,bar}", "/bar", true},
        {"/{foo,bar}", "/baz", false},
        {"/{foo,bar}", "/foobar", false},
        {"/{ab,a}b", "/ab", true}, // a longer choice that fits first does not hide a shorter one
        {"/a{,b}", "/a", true},
        {"/a{,b}", "/ab", true},
        {"/{a,b}/{c,d}", "/b/c", true},
        {"/{a,b}/{c,d}", "/b/e", false},
        {"/{a*,b}", "/a*", true}, // choices are literal
        {"/{a*,b}", "/ax", false},
        {"/{a/b}", "/a/b", false}, // braces and brackets cannot hold a slash
        {"/[abc", "/a", false},    // unclosed: matches nothing
        {"/{a,b", "/a", false},
        {"/[abc/x", "/a/x", false},
        {"//x", "//x", true},
        {"", "", true},
        {"/a", "", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MatchAddress(c.pattern, c.address), c.matches)
            << "'" << c.pattern << "' against '" << c.address << "'";
}

// Patterns that send a backtracking matcher into exponential or deeply recursive work: each one
// must finish (ctest's time limit stands guard) with the right answer.
TEST(AddressPattern, HostilePatternsAndAddressesTakeBoundedWork) {
    std::string stars = "/";
    for (int i = 0; i < 500; ++i)
        stars += "*a";
    const std::string manyAs = "/" + std::string(20000, 'a');
    EXPECT_FALSE(MatchAddress(stars + "b", manyAs));
    EXPECT_TRUE(MatchAddress(stars, manyAs));

    std::string choices = "/";
    for (int i = 0; i < 60; ++i)
        choices += "{a,aa}";
    EXPECT_FALSE(MatchAddress(choices + "b", "/" + std::string(100, 'a')));
    EXPECT_TRUE(MatchAddress(choices, "/" + std::string(100, 'a')));

    std::string parts;
    for (int i = 0; i < 5000; ++i)
        parts += "/*";
    std::string address;
    for (int i = 0; i < 5000; ++i)
        address += "/x";
    EXPECT_TRUE(MatchAddress(parts, address));
    EXPECT_FALSE(MatchAddress(parts, address + "/"));

    const std::string longest = "/" + std::string(catcher::kLongestPart, 'q');
    EXPECT_TRUE(MatchAddress("/*q", longest));
    EXPECT_TRUE(MatchAddress(longest, longest));
    EXPECT_FALSE(MatchAddress("/*", longest + "q"));
    EXPECT_TRUE(MatchAddress(longest + "q", longest + "q"));
}

// Generated patterns of every construct, well-formed or not, against addresses made to fit them
// or nearly so, checked against a backtracking regular-expression engine.
TEST(AddressPattern, AgreesWithARegularExpressionOracle) {
    PatternGenerator generator(20260101, PatternGenerator::kEveryConstruct);
    int matches = 0;
    for (int i = 0; i < 4000; ++i) {
        const PatternCase c = generator.Next();
        const bool expected = OracleMatch(c.pattern, c.address);
        matches += expected ? 1 : 0;
        ASSERT_EQ(MatchAddress(c.pattern, c.address), expected)
            << "'" << c.pattern << "' against '" << c.address << "'";
    }
    // The generator is only useful when it gives both answers often.
    EXPECT_GT(matches, 800);
    EXPECT_LT(matches, 3200);
}

} // namespace
} // namespace catcher_tests
