/*
 * Sorts the program's argument words into a ParsedLine and lays out the help texts from the same
 * option tables. ParseCommandLine takes the words in one pass, first with the global options alone
 * and, once a subcommand is named, with that subcommand's options ahead of them. Checks on the
 * line as a whole come after the pass, so a bad option is reported before a missing word. The help
 * functions share one wrapping routine, which keeps their columns aligned.
 */
#include "cli/CommandLine.h"

#include "cli/ArgumentForms.h"

namespace cli {

// ParseCommandLine asks for "--help" and "--version" by these long names, so a rename here must be
// made there too.
const std::vector<OptionSpec> kGlobalOptions = {
    {"--plugins", 0, "DIR",
     "Folder holding Quipu.so, Slinger.so and Catcher.so (default: plugins/ beside this "
     "program)"},
    {"--verbose", 'v', nullptr, "Show the modules' messages to the host (banners, notices)"},
    {"--help", 'h', nullptr, "Print this help and exit"},
    {"--version", 0, nullptr, "Print the program's version and exit"},
};

namespace {

const OptionSpec* FindLong(const std::vector<OptionSpec>& options, const std::string& name) {
    for (const OptionSpec& option : options)
        if (name == option.name)
            return &option;
    return nullptr;
}

const OptionSpec* FindShort(const std::vector<OptionSpec>& options, char name) {
    for (const OptionSpec& option : options)
        if (option.shortName != 0 && option.shortName == name)
            return &option;
    return nullptr;
}

// Starts from a fresh line, so the options and words sorted before the error are not in the
// result.
ParsedLine Failure(const CommandSpec* command, std::string error) {
    ParsedLine line;
    line.outcome = ParsedLine::Outcome::Error;
    line.command = command;
    line.error = std::move(error);
    return line;
}

std::string UsageLine(const CommandSpec& command) {
    std::string usage = std::string("Usage: lattice ") + command.name + " [OPTIONS]";
    if (command.positionals != nullptr && *command.positionals != '\0')
        usage = usage + " " + command.positionals;
    return usage;
}

// The help column begins here; lines end before kWidth.
constexpr std::size_t kHelpColumn = 26;
constexpr std::size_t kWidth = 100;

// Appends text that begins at `column` of the line, wrapped at blanks to the width, each further
// line indented by `indent`.
void AppendWrapped(std::string& out, std::size_t column, std::size_t indent,
                   const std::string& text) {
    std::size_t at = 0;
    while (at < text.size()) {
        // `column` must stay below kWidth or this unsigned subtraction wraps round; the callers
        // pass 0, 14 or 26. From column 26 there is room for 74 characters.
        std::size_t room = kWidth - column;
        std::size_t end = text.size();
        if (end - at > room) {
            // The search starts at `at + room` itself, since a blank there means that the text
            // before it fills the room exactly.
            end = text.rfind(' ', at + room);
            // No blank beyond `at` means that the next word is longer than the room. It is kept
            // whole and overruns to the next blank or the end of the text, which also keeps `end`
            // past `at` so that the loop moves on.
            if (end == std::string::npos || end <= at)
                end = text.find(' ', at + room);
            if (end == std::string::npos)
                end = text.size();
        }
        out.append(text, at, end - at);
        out += '\n';
        at = end;
        // Blanks at the break are dropped, so each further line begins with a word, and text that
        // ends in blanks leaves no indented empty line.
        while (at < text.size() && text[at] == ' ')
            ++at;
        if (at < text.size())
            out += std::string(indent, ' ');
        column = indent;
    }
}

void AppendOptions(std::string& text, const std::vector<OptionSpec>& options) {
    for (const OptionSpec& option : options) {
        std::string left = "  ";
        // Four blanks take the place of "-v, ", so long names line up whether or not there is a
        // short one.
        left += option.shortName != 0 ? std::string("-") + option.shortName + ", " : "    ";
        left += option.name;
        if (option.valueName != nullptr)
            left = left + " " + option.valueName;
        // "  -v, --verbose" has 15 characters and is padded to 26. A left part of 26 or more sends
        // the help to the next line, as no blank would part the two otherwise.
        if (left.size() < kHelpColumn)
            left.resize(kHelpColumn, ' ');
        else
            left += "\n" + std::string(kHelpColumn, ' ');
        text += left;
        AppendWrapped(text, kHelpColumn, kHelpColumn, option.help);
    }
}

} // namespace

// The pointer leads into the map, so it must not outlive this ParsedLine. A flag that was given
// yields an empty string, not null.
const std::string* ParsedLine::Value(const char* name) const {
    auto found = values.find(name);
    return found == values.end() ? nullptr : &found->second;
}

// The result's `command` points into `commands`, which must therefore outlive it. The first bad
// word ends the parse, so an unknown option is an error even when --help is also given.
ParsedLine ParseCommandLine(const std::vector<CommandSpec>& commands, int argc,
                            const char* const* argv) {
    ParsedLine line;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        const std::vector<OptionSpec> none;
        // Until a subcommand is named `own` is empty, so an option of a subcommand placed before
        // its name is unknown.
        const std::vector<OptionSpec>& own = line.command != nullptr ? line.command->options : none;
        // A lone "-" is too short to be an option and counts as a plain word, as does a second
        // "--" after the first has ended the options.
        const bool looksLikeOption =
            !optionsEnded && word.size() > 1 && word[0] == '-' && !IsNumberWord(word);
        if (!looksLikeOption) {
            if (line.command == nullptr) {
                for (const CommandSpec& command : commands)
                    if (word == command.name)
                        line.command = &command;
                if (line.command == nullptr) {
                    std::string names;
                    for (const CommandSpec& command : commands)
                        names += (names.empty() ? "" : ", ") + std::string(command.name);
                    return Failure(nullptr, "unknown subcommand \"" + word + "\" (" + names + ")");
                }
            } else {
                line.positionals.push_back(word);
            }
            continue;
        }
        if (word == "--") {
            optionsEnded = true;
            continue;
        }
        const OptionSpec* option = nullptr;
        std::string value;
        bool hasValue = false;
        if (word[1] == '-') {
            // In "--count=3" the sign is at index 7, which gives the name "--count" and the value
            // "3". Without a sign, substr up to npos takes the whole word. "--count=" gives an
            // empty value and leaves the next word alone.
            const std::size_t equals = word.find('=');
            const std::string name = word.substr(0, equals);
            // The subcommand's options are searched first, so one of them would hide a global
            // option of the same name.
            option = FindLong(own, name);
            if (option == nullptr)
                option = FindLong(kGlobalOptions, name);
            if (option == nullptr)
                return Failure(line.command, "unknown option " + name);
            if (equals != std::string::npos) {
                if (option->valueName == nullptr)
                    return Failure(line.command, name + " takes no value");
                value = word.substr(equals + 1);
                hasValue = true;
            }
        } else {
            option = FindShort(own, word[1]);
            if (option == nullptr)
                option = FindShort(kGlobalOptions, word[1]);
            if (option == nullptr)
                return Failure(line.command, "unknown option " + word.substr(0, 2));
            // Flags cannot be joined: "-vh" is refused, not read as -v and -h. For an option with
            // a value the rest of the word is that value.
            if (word.size() > 2) {
                if (option->valueName == nullptr)
                    return Failure(line.command, "unknown option " + word);
                value = word.substr(2);
                hasValue = true;
            }
        }
        if (option->valueName != nullptr && !hasValue) {
            if (i + 1 >= argc)
                return Failure(line.command, std::string(option->name) + " needs a value (" +
                                                 option->valueName + ")");
            // Moving `i` on keeps the loop from sorting the value again as a word of its own.
            value = argv[++i];
        }
        // The long name is the key even when the short form was typed, and a repeated option keeps
        // its last value.
        line.values[option->name] = value;
    }
    // Help and version are settled before the subcommand and its words are checked, so `lattice
    // --help` works alone. When both are given, help wins.
    if (line.Has("--help")) {
        line.outcome = ParsedLine::Outcome::Help;
        return line;
    }
    if (line.Has("--version")) {
        line.outcome = ParsedLine::Outcome::Version;
        return line;
    }
    if (line.command == nullptr)
        return Failure(nullptr, "a subcommand is required");
    if (line.positionals.size() < line.command->minPositionals)
        return Failure(line.command, line.command->missing);
    // The word at index maxPositionals is the first one too many: with a maximum of 1 and the
    // words a, b and c, the message names b.
    if (line.positionals.size() > line.command->maxPositionals)
        return Failure(line.command, "unexpected word \"" +
                                         line.positionals[line.command->maxPositionals] + "\"");
    line.outcome = ParsedLine::Outcome::Run;
    return line;
}

std::string CommandHelp(const CommandSpec& command) {
    std::string text;
    AppendWrapped(text, 0, 0, command.summary);
    text += UsageLine(command) + "\n\nOptions:\n";
    AppendOptions(text, command.options);
    AppendOptions(text, kGlobalOptions);
    if (command.footer != nullptr)
        text += command.footer;
    return text;
}

std::string ProgramHelp(const std::vector<CommandSpec>& commands, const char* summary,
                        const char* footer) {
    std::string text;
    AppendWrapped(text, 0, 0, summary);
    text += "Usage: lattice [OPTIONS] SUBCOMMAND ...\n\nSubcommands:\n";
    constexpr std::size_t kSummaryColumn = 14;
    for (const CommandSpec& command : commands) {
        std::string left = std::string("  ") + command.name;
        // This resize pads, but it would also cut a left part longer than 14, so subcommand names
        // must stay within 11 characters to keep a blank before the summary.
        left.resize(kSummaryColumn, ' ');
        text += left;
        AppendWrapped(text, kSummaryColumn, kSummaryColumn, command.summary);
    }
    text += "\nOptions:\n";
    AppendOptions(text, kGlobalOptions);
    text += footer;
    return text;
}

} // namespace cli
