#include <gtest/gtest.h>
#include <lo/lo_lowlevel.h>

#include "PatternCases.h"
#include "catcher/AddressPattern.h"

// The matcher against liblo's lo_pattern_match, the matcher most OSC programs on this platform
// use.
namespace catcher_tests {
namespace {

bool LibloMatch(const std::string& pattern, const std::string& address) {
    return lo_pattern_match(address.c_str(), pattern.c_str()) != 0;
}

TEST(AddressPatternAgainstLiblo, AgreesOnEveryPatternLibloGetsRight) {
    PatternGenerator generator(20261223, PatternGenerator::kLibloAgrees);
    int matches = 0;
    for (int i = 0; i < 5000; ++i) {
        const PatternCase c = generator.Next();
        const bool expected = LibloMatch(c.pattern, c.address);
        matches += expected ? 1 : 0;
        ASSERT_EQ(catcher::MatchAddress(c.pattern, c.address), expected)
            << "'" << c.pattern << "' against '" << c.address << "'";
    }
    EXPECT_GT(matches, 1000);
    EXPECT_LT(matches, 4000);
}

// Where liblo 0.31 answers against the OSC rules, the matcher keeps to the rules. Each case
// records liblo's answer, so that a liblo that changes its mind shows here.
TEST(AddressPatternAgainstLiblo, DepartsFromLibloWhereLibloBreaksTheRules) {
    struct Case {
        const char* pattern;
        const char* address;
        bool matches; // by the OSC rules
        const char* libloFault;
    };
    const Case cases[] = {
        {"/*", "/a/b", false, "a star runs across slashes"},
        {"/a*", "/ab/c", false, "a star runs across slashes"},
        {"/a?b", "/a/b", false, "a question mark matches a slash"},
        {"/[a-]", "/a", true, "a dash last in the brackets hides the character before it"},
        {"/{ab,a}b", "/ab", true, "a choice that runs to the end of the address ends the match"},
        {"/{ab,cd}*", "/ab", true, "a choice that runs to the end of the address ends the match"},
        {"/a{,b}", "/a", true, "an empty choice at the end of the address never matches"},
        {"/a*{,b}", "/a", true, "a star before a brace list must match at least one character"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(catcher::MatchAddress(c.pattern, c.address), c.matches)
            << "'" << c.pattern << "' against '" << c.address << "'";
        EXPECT_NE(LibloMatch(c.pattern, c.address), c.matches)
            << "liblo now gets '" << c.pattern << "' against '" << c.address
            << "' right: " << c.libloFault;
    }
}

} // namespace
} // namespace catcher_tests
