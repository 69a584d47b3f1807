/*
 * Handles what the terminal prompt says around a typed line: `help NAME` pages, the hint that
 * stops a slip from running, notes on extra arguments, and the choice between running statements
 * and showing a value. lookBeforeRunning produces the LineCheck that runTypedText then acts on.
 */
#include "main/speak_up.h"

#include <iostream>

#include "main/argument_note.h"
#include "main/help.h"
#include "main/show_value.h"
#include "run/execute.h"
#include "terminal/line_editor.h"

namespace tova {

namespace {

// Standard output is flushed before the `tova: ` message goes to standard error, so the message
// comes after what was already written.
void say(const std::string& line) {
    if (!cursorAtLineStart()) std::cout << '\n';
    std::cout.flush();
    std::cerr << "tova: " << line << '\n' << std::flush;
}

} // namespace

std::string greetingHint() {
    return "Type help for help, help NAME on any builtin, keyword or function, exit to leave.\n";
}

bool answerHelp(const std::string& line) {
    if (!line.starts_with("help ") && !line.starts_with("help\t")) return false;
    // `from` cannot be npos here: the line comes without outer blanks, so something non-blank
    // follows `help `.
    const std::size_t from = line.find_first_not_of(" \t", 4);
    const std::string name = line.substr(from);
    if (name.find_first_of(" \t") != std::string::npos) return false;  // not one name: the line check answers
    if (const std::optional<std::string> page = helpAbout(name)) {
        std::cout << *page << std::flush;
    } else {
        say(noHelpAbout(name));
    }
    return true;
}

LineCheck lookBeforeRunning(Run& run, const std::string& text) {
    const Scope& view = run.view();
    // A name counts as known when the prompt run's view finds it.
    const LineCheck check = checkTypedLine(text, [&](std::string_view name) { return view.find(name) != nullptr; });
    if (check.verdict == LineCheck::Verdict::Hint) {
        say(check.hint);
        return check;
    }
    // Notes come only for a line the check let through, since a hint returns above.
    for (const std::string& note : extraArgumentNotes(text, view)) say("note: " + note);
    return check;
}

void runTypedText(Run& run, const std::string& text, const LineCheck& check) {
    if (check.verdict == LineCheck::Verdict::Show) {
        showValueOfTypedLine(run, text);
    } else {
        // Statements run against the run's outer and local scopes, where the next line finds them.
        executeText(text, &run.outer, &run.local);
    }
}

} // namespace tova
