/*
 * Makes random pattern and address pairs, and decides by a separate route whether a pair matches.
 * The generator grows both texts together, one element at a time, then may alter either, so a pair
 * carries no verdict of its own. The oracle supplies that verdict: it cuts both texts at the
 * slashes, turns each pattern part into a regular expression and matches it against the address
 * part at the same place. All random choices come from one seeded engine, so adding or reordering
 * a draw changes the cases that follow.
 */
#include "PatternCases.h"

#include <cstdio>
#include <regex>
#include <vector>

namespace catcher_tests {

namespace {

// Empty parts are kept: "/a/b" gives "", "a" and "b", and an empty text gives one empty part.
std::vector<std::string> Split(const std::string& text) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t slash = text.find('/', start);
        // Without a further slash the count is far too large, and substr stops at the end of the
        // text.
        parts.push_back(text.substr(start, slash - start));
        if (slash == std::string::npos)
            return parts;
        start = slash + 1;
    }
}

std::string Escaped(char c) {
    char text[8];
    // Writing each literal as a hex escape keeps regex operators plain: '.' becomes \x2e. The cast
    // to unsigned char keeps a negative char to two digits.
    std::snprintf(text, sizeof text, "\\x%02x", static_cast<unsigned char>(c));
    return text;
}

// The part as a regular expression; false when the part is malformed.
bool PartExpression(const std::string& part, std::string& expression) {
    for (std::size_t p = 0; p < part.size();) {
        const char c = part[p];
        if (c == '*') {
            expression += ".*";
            ++p;
        } else if (c == '?') {
            expression += ".";
            ++p;
        } else if (c == '[') {
            const bool negated = p + 1 < part.size() && part[p + 1] == '!';
            const std::size_t first = p + (negated ? 2 : 1);
            const std::size_t close = part.find(']', first);
            if (close == std::string::npos)
                return false;
            const std::string set = part.substr(first, close - first);
            // "[]" matches no character at all, which the class excluding both \s and \S
            // expresses; "[!]" excludes nothing and so takes any one character.
            if (set.empty()) {
                expression += negated ? "." : "[^\\s\\S]";
            } else {
                // A dash first in a class is itself. The generated sets hold letters and ranges of
                // letters besides.
                std::string dashes;
                std::string items;
                for (std::size_t k = 0; k < set.size();) {
                    // A range needs a character on both sides of the dash. In "c-ax-" the first
                    // three characters are a range, then x and the last dash stand alone, which
                    // gives "[-a-cx]".
                    if (k + 2 < set.size() && set[k + 1] == '-') {
                        char from = set[k];
                        char to = set[k + 2];
                        // std::regex rejects a range that runs backwards, so "c-a" is turned into
                        // "a-c".
                        if (static_cast<unsigned char>(from) > static_cast<unsigned char>(to))
                            std::swap(from, to);
                        items += std::string{from, '-', to};
                        k += 3;
                    } else {
                        if (set[k] == '-')
                            dashes = "-";
                        else
                            items += set[k];
                        ++k;
                    }
                }
                expression += (negated ? "[^" : "[") + dashes + items + "]";
            }
            p = close + 1;
        } else if (c == '{') {
            const std::size_t close = part.find('}', p + 1);
            if (close == std::string::npos)
                return false;
            expression += "(?:";
            // Commas part the alternatives and all else is literal, brackets and stars included:
            // "{ab,c}" becomes (?:\x61\x62|\x63). An empty choice becomes an empty alternative.
            for (std::size_t k = p + 1; k < close; ++k)
                expression += part[k] == ',' ? std::string("|") : Escaped(part[k]);
            expression += ")";
            p = close + 1;
        } else {
            // A closing bracket or brace without its opening one also lands here and stands for
            // itself.
            expression += Escaped(c);
            ++p;
        }
    }
    return true;
}

} // namespace

bool OracleMatch(const std::string& pattern, const std::string& address) {
    const std::vector<std::string> patternParts = Split(pattern);
    const std::vector<std::string> addressParts = Split(address);
    if (patternParts.size() != addressParts.size())
        return false;
    for (std::size_t i = 0; i < patternParts.size(); ++i) {
        std::string expression;
        if (!PartExpression(patternParts[i], expression))
            return false;
        if (!std::regex_match(addressParts[i], std::regex(expression)))
            return false;
    }
    return true;
}

char PatternGenerator::Letter() {
    static const char kLetters[] = "abcx-";
    // The dash is last in the list, so drawing from four leaves it out.
    return kLetters[Pick(range == kLibloAgrees ? 4 : 5)];
}

// Appends one part to the pattern and a text it matches to the address.
void PatternGenerator::AddPart(PatternCase& c) {
    const int elements = 1 + Pick(5);
    for (int e = 0; e < elements; ++e) {
        // Two of the six draws give a plain letter, so letters come twice as often as any other
        // element.
        switch (Pick(6)) {
        case 0:
        case 1: {
            const char letter = Letter();
            c.pattern += letter;
            c.address += letter;
            break;
        }
        case 2:
            c.pattern += '?';
            c.address += Letter();
            break;
        case 3: {
            c.pattern += '*';
            for (int n = Pick(4); n > 0; --n)
                c.address += Letter();
            break;
        }
        case 4: {
            // A bracket list of letters and ranges; in the wider range also dashes at either end.
            const bool negated = Pick(3) == 0;
            // The set is the text between the brackets, members the characters it stands for:
            // "a-cx" has the members a, b, c and x.
            std::string set;
            std::string members;
            for (int n = 1 + Pick(3); n > 0; --n) {
                if (Pick(3) == 0) {
                    char from = "abcx"[Pick(4)];
                    char to = "abcx"[Pick(4)];
                    // In the wider range a reversed pair stays reversed in the pattern, while its
                    // members are still counted upwards.
                    if (range == kLibloAgrees && from > to)
                        std::swap(from, to);
                    set += std::string{from, '-', to};
                    for (char m = std::min(from, to); m <= std::max(from, to); ++m)
                        members += m;
                } else {
                    const char letter = "abcx"[Pick(4)];
                    set += letter;
                    members += letter;
                }
            }
            // At the end of the set the dash has no right-hand neighbour, so it cannot open a
            // range.
            if (range == kEveryConstruct && Pick(4) == 0) {
                set += '-';
                members += '-';
            }
            c.pattern += (negated ? "[!" : "[") + set + "]";
            if (negated) {
                std::string outside;
                // The candidates are what the set leaves over: with "a-c" they are x, the dash, y
                // and z.
                for (const char m : std::string("abcx-yz"))
                    if (members.find(m) == std::string::npos)
                        outside += m;
                c.address +=
                    outside.empty() ? 'q' : outside[Pick(static_cast<int>(outside.size()))];
            } else {
                c.address += members[Pick(static_cast<int>(members.size()))];
            }
            break;
        }
        default: {
            // A brace list; the address takes one of its choices.
            const int count = 1 + Pick(3);
            const int length = 1 + Pick(2);
            std::vector<std::string> choices;
            for (int n = 0; n < count; ++n) {
                // In the wider range each choice draws its own length from 0 to 2, so "{,ab}" can
                // come up.
                const int size = range == kLibloAgrees ? length : Pick(3);
                std::string choice;
                for (int k = 0; k < size; ++k)
                    choice += "abc"[Pick(3)];
                choices.push_back(choice);
            }
            c.pattern += '{';
            for (int n = 0; n < count; ++n)
                c.pattern += (n > 0 ? "," : "") + choices[n];
            c.pattern += '}';
            c.address += choices[Pick(count)];
            break;
        }
        }
    }
}

void PatternGenerator::Mutate(std::string& address) {
    // Slashes are no candidates, so this first change keeps the number of parts. For "/ab" the
    // places are 1, 2 and 3, the last being the end.
    std::vector<std::size_t> places;
    for (std::size_t i = 0; i <= address.size(); ++i)
        if (i == address.size() || address[i] != '/')
            places.push_back(i);
    const std::size_t at = places[Pick(static_cast<int>(places.size()))];
    // At the end there is no character to replace or erase, so only an insertion is possible. A
    // replacement may draw the letter already there, so a mutated address can still match.
    const int kind = at == address.size() ? 0 : Pick(3);
    if (kind == 0)
        address.insert(at, 1, Letter());
    else if (kind == 1)
        address[at] = Letter();
    else
        address.erase(at, 1);
    if (range == kEveryConstruct && Pick(8) == 0)
        address.insert(Pick(static_cast<int>(address.size()) + 1), 1, '/');
}

PatternCase PatternGenerator::Next() {
    for (;;) {
        PatternCase c;
        for (int parts = 1 + Pick(3); parts > 0; --parts) {
            c.pattern += '/';
            c.address += '/';
            AddPart(c);
        }
        if (Pick(2) == 0)
            Mutate(c.address);
        // Taking out one character can leave a bracket or brace unclosed, or join two parts by
        // removing a slash.
        if (range == kEveryConstruct && Pick(10) == 0)
            c.pattern.erase(Pick(static_cast<int>(c.pattern.size())), 1);
        if (range == kLibloAgrees) {
            // Redraws a pattern such as "/{a,b}**": the last character that is not a star is the
            // brace at 5, while the text ends at 7. The leading slash ensures that such a
            // character is found.
            const std::size_t last = c.pattern.find_last_not_of('*');
            if (last != c.pattern.size() - 1 && c.pattern[last] == '}')
                continue;
        }
        return c;
    }
}

} // namespace catcher_tests
