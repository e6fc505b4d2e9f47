// The command line's sorting of words into options and positional words, in process.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "cli/CommandLine.h"

namespace {

// The command table that the cases here parse against. "send" takes an option with a value, a
// flag, and one or more words; "info" takes no options of its own and exactly one word, so a
// second word must be refused. The table is static because callers hold a reference to it.
const std::vector<cli::CommandSpec>& Commands() {
    static const std::vector<cli::CommandSpec> commands = {
        {"send",
         "Send",
         "ADDRESS [ARG...]",
         {{"--count", 'c', "N", "Count"}, {"--quiet", 'q', nullptr, "Quiet"}},
         1,
         std::numeric_limits<std::size_t>::max(),
         "ADDRESS is required",
         nullptr},
        {"info", "Info", "FILE", {}, 1, 1, "FILE is required", nullptr},
    };
    return commands;
}

// Puts the program name in front as argv[0], so a case lists just what a user types after it. The
// vector is taken by value, so the insertion leaves the test parameter alone. The pointer array
// ends with this call, but the strings it points at are literals and live on.
cli::ParsedLine Parse(std::vector<const char*> words) {
    words.insert(words.begin(), "lattice");
    return cli::ParseCommandLine(Commands(), static_cast<int>(words.size()), words.data());
}

struct LineCase {
    const char* name;
    std::vector<const char*> words;
    const char* count; // the --count value, or null when not given
    std::vector<std::string> positionals;
};

class SortedLine : public testing::TestWithParam<LineCase> {};

TEST_P(SortedLine, GivesTheOptionsAndWords) {
    const cli::ParsedLine line = Parse(GetParam().words);
    // Stops at a refused line, since the options and words checked below mean something only for a
    // line that parsed.
    ASSERT_EQ(line.outcome, cli::ParsedLine::Outcome::Run) << line.error;
    // The lookup is by the long name even when the case wrote -c, so a short option has to be
    // filed under its long spelling: "-c3" is found here as "3".
    const std::string* count = line.Value("--count");
    // Null means the option was not given. The "(none)" text below lets a missing value fail as a
    // comparison instead of dereferencing null.
    if (GetParam().count == nullptr)
        EXPECT_EQ(count, nullptr);
    else
        EXPECT_EQ(count != nullptr ? *count : "(none)", GetParam().count);
    EXPECT_EQ(line.positionals, GetParam().positionals);
}

// The lambda at the end supplies the last part of each test's name, so names must be unique and
// made of letters, digits or underscores. In GlobalOptionsAnywhere, "p" must be taken as the value
// of --plugins and not as the subcommand.
INSTANTIATE_TEST_SUITE_P(
    Words, SortedLine,
    testing::Values(
        LineCase{"LongWithValue", {"send", "--count", "3", "/a"}, "3", {"/a"}},
        LineCase{"LongWithEquals", {"send", "--count=3", "/a"}, "3", {"/a"}},
        LineCase{"ShortJoined", {"send", "-c3", "/a"}, "3", {"/a"}},
        // An option's value is the next word whatever it looks like; the subcommand checks it.
        LineCase{"ValueLikeAnOption", {"send", "-c", "-1", "/a"}, "-1", {"/a"}},
        LineCase{"NegativeNumbersAreWords",
                 {"send", "/a", "-1", "-.5", "-1e3", "-inf", "-NaN"},
                 nullptr,
                 {"/a", "-1", "-.5", "-1e3", "-inf", "-NaN"}},
        LineCase{"AfterDashDashEverythingIsAWord",
                 {"send", "/a", "--", "-x", "--count"},
                 nullptr,
                 {"/a", "-x", "--count"}},
        LineCase{"LoneDashIsAWord", {"send", "/a", "-"}, nullptr, {"/a", "-"}},
        LineCase{"GlobalOptionsAnywhere",
                 {"--plugins", "p", "send", "/a", "-v", "--plugins=q"},
                 nullptr,
                 {"/a"}}),
    [](const testing::TestParamInfo<LineCase>& info) { return std::string(info.param.name); });

struct ErrorCase {
    const char* name;
    std::vector<const char*> words;
    // The whole message, not a part of it: a reworded error must be changed here too.
    const char* error;
};

class RefusedLine : public testing::TestWithParam<ErrorCase> {};

TEST_P(RefusedLine, SaysWhy) {
    const cli::ParsedLine line = Parse(GetParam().words);
    EXPECT_EQ(line.outcome, cli::ParsedLine::Outcome::Error);
    EXPECT_EQ(line.error, GetParam().error);
}

// ShortFlagWithText shows that -qx is not split into -q and -x, and MissingValue that an option
// given as -c is reported by its long name.
INSTANTIATE_TEST_SUITE_P(
    Words, RefusedLine,
    testing::Values(
        ErrorCase{"NoSubcommand", {}, "a subcommand is required"},
        ErrorCase{"UnknownSubcommand", {"shout"}, "unknown subcommand \"shout\" (send, info)"},
        ErrorCase{"UnknownOption", {"send", "--loud", "/a"}, "unknown option --loud"},
        ErrorCase{"ShortFlagWithText", {"send", "-qx", "/a"}, "unknown option -qx"},
        ErrorCase{"FlagWithValue", {"send", "--quiet=1", "/a"}, "--quiet takes no value"},
        ErrorCase{"MissingValue", {"send", "/a", "-c"}, "--count needs a value (N)"},
        ErrorCase{"MissingPositional", {"send"}, "ADDRESS is required"},
        ErrorCase{"ExtraPositional", {"info", "a", "b"}, "unexpected word \"b\""}),
    [](const testing::TestParamInfo<ErrorCase>& info) { return std::string(info.param.name); });

// "send" alone fails for want of ADDRESS, and an empty line for want of a subcommand. A request
// for help or the version has to be honoured before either check.
TEST(CommandLine, HelpAndVersionWinOverMissingWords) {
    EXPECT_EQ(Parse({"send", "--help"}).outcome, cli::ParsedLine::Outcome::Help);
    EXPECT_EQ(Parse({"-h"}).outcome, cli::ParsedLine::Outcome::Help);
    EXPECT_EQ(Parse({"--version"}).outcome, cli::ParsedLine::Outcome::Version);
    const std::string help = cli::CommandHelp(Commands()[0]);
    EXPECT_NE(help.find("Usage: lattice send [OPTIONS] ADDRESS [ARG...]"), std::string::npos);
    EXPECT_NE(help.find("  -c, --count N"), std::string::npos) << help;
}

} // namespace
