/*
 * Turns the words after the program name into a CommandLine: Help or Version for a lone flag,
 * Usage with a problem for an unknown option or a bare --, otherwise Script with the next word as
 * the file and the rest as its arguments. No words at all leaves the default Repl mode.
 */
#include "main/command_line.h"

namespace tova {

#ifndef TOVA_VERSION
// A build that does not set the version prints "unknown".
#define TOVA_VERSION "unknown"
#endif

CommandLine readCommandLine(std::span<const std::string> words) {
    CommandLine line;
    if (words.empty()) return line;
    std::size_t first = 0;
    const std::string& word = words.front();
    const bool help = word == "--help" || word == "-h";
    if (help || word == "--version") {
        // These stand alone. Followed by more words, the command line is not
        // read, as before tova read command lines: the REPL starts.
        if (words.size() == 1) line.mode = help ? CommandLine::Mode::Help : CommandLine::Mode::Version;
        return line;
    }
    if (word == "--") {
        // What follows is a file name even when it starts with "-".
        if (words.size() == 1) {
            line.mode = CommandLine::Mode::Usage;
            line.problem = "a file name must follow --";
            return line;
        }
        first = 1;
    } else if (word.size() > 1 && word.front() == '-') {
        line.mode = CommandLine::Mode::Usage;
        line.problem = "unknown option " + word;
        return line;
    }
    line.mode = CommandLine::Mode::Script;
    line.script = words[first];
    // E.g. "-- -x a b": first is 1, the script is "-x", and the arguments are "a" and "b".
    line.arguments.assign(words.begin() + static_cast<std::ptrdiff_t>(first) + 1, words.end());
    return line;
}

std::string usageText() { return "usage: tova [--help | --version | [--] FILE [ARG...] | - [ARG...]]\n"; }

std::string commandLineHelp() {
    return "usage: tova [FILE [ARG...]]\n"
           "\n"
           "Without arguments, tova starts its REPL: every line typed runs as TOVA statements.\n"
           "\n"
           "  tova FILE [ARG...]   run the statements of FILE in the current folder and end;\n"
           "                       the script finds the ARGs in the list `args`, as strings\n"
           "  tova - [ARG...]      the same with the script read from standard input\n"
           "  tova -- FILE ...     a FILE whose name starts with \"-\"\n"
           "  tova --help          this page\n"
           "  tova --version       the version\n"
           "\n"
           "A script ends with status 0 at its end; a failure ends it with a report on\n"
           "standard error and status 1, text whose quotes or brackets do not close with 51.\n";
}

std::string versionLine() { return std::string("tova ") + TOVA_VERSION + "\n"; }

} // namespace tova
