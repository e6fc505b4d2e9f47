#pragma once

#include <random>
#include <string>

namespace catcher_tests {

struct PatternCase {
    std::string pattern;
    std::string address;
};

// Random address patterns with addresses to try them on: half the addresses are drawn to match
// the pattern, the other half are such an address with one character changed, added or taken.
class PatternGenerator {
public:
    enum Range {
        // Every construct, malformed brackets and braces, empty choices, any dash placement.
        kEveryConstruct,
        // What liblo's lo_pattern_match gets right: the address has as many slashes as the pattern,
        // nothing is malformed, a dash in brackets only ever stands between the ends of a range,
        // the choices of one brace list are non-empty and of one length, and the pattern does not
        // end in stars after a brace list.
        kLibloAgrees,
    };
    PatternGenerator(unsigned seed, Range range) : random(seed), range(range) {}
    PatternCase Next();

private:
    int Pick(int below) { return std::uniform_int_distribution<int>(0, below - 1)(random); }
    char Letter();
    void AddPart(PatternCase& c);
    void Mutate(std::string& address);

    std::mt19937 random;
    Range range;
};

// The OSC rules through std::regex, part by part: an independent way to the same answer.
bool OracleMatch(const std::string& pattern, const std::string& address);

} // namespace catcher_tests
