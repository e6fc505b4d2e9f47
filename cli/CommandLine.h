#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <vector>

// The program's command line: subcommands with their options and positional words, and the
// options every subcommand takes. Parsing only sorts the words; each subcommand converts and
// checks its values itself, so every message can say in words what is allowed.
namespace cli {

struct OptionSpec {
    const char* name;      // the long form, "--count"
    char shortName;        // 'c' for -c, or 0
    const char* valueName; // "N" for an option that takes a value; null for a flag
    const char* help;
};

struct CommandSpec {
    const char* name;
    const char* summary;
    const char* positionals; // as the usage line shows them: "ADDRESS [ARG...]"
    std::vector<OptionSpec> options;
    std::size_t minPositionals;
    std::size_t maxPositionals;
    const char* missing; // what to say when fewer positionals came: "ADDRESS is required"
    const char* footer;  // appended to --help
};

// The options of every subcommand, taken before or after the subcommand's name.
extern const std::vector<OptionSpec> kGlobalOptions;

struct ParsedLine {
    enum class Outcome { Run, Help, Version, Error };
    Outcome outcome = Outcome::Error;
    const CommandSpec* command = nullptr;      // null for the program's own help or error
    std::map<std::string, std::string> values; // by long name; a flag's value is empty
    std::vector<std::string> positionals;
    std::string error; // for Outcome::Error

    bool Has(const char* name) const { return values.count(name) != 0; }
    // The option's value, or null when it was not given.
    const std::string* Value(const char* name) const;
};

// Sorts argv into one subcommand's options and positional words. A word that begins with '-'
// but reads as a number ("-1", "-.5", "-1e3", "-inf") is a positional word, not an option;
// after "--" every word is. An option's value is the next word, whatever it looks like, or
// follows '=' ("--count=3") or a short name ("-c3").
ParsedLine ParseCommandLine(const std::vector<CommandSpec>& commands, int argc,
                            const char* const* argv);

// The --help text of a subcommand, and of the program.
std::string CommandHelp(const CommandSpec& command);
std::string ProgramHelp(const std::vector<CommandSpec>& commands, const char* summary,
                        const char* footer);

} // namespace cli
