#!/usr/bin/env bash
# Drives the REPL in a real terminal (a tmux pane): editing keys, history,
# completion, Ctrl-C and Ctrl-D, reading the screen as a person would; then,
# in a second session, what the prompt does with failing lines, statements
# over several lines, a running statement stopped with Ctrl-C, and exit.
#   terminal_test.sh TOVA_BINARY HAVE_READLINE
# Exits 77 (skipped) where tmux is missing or tova was built without readline.
set -u

source "$(dirname "$0")/pane.sh" "$1" "$2"

start_tova tova

wait_for "the REPL shows its prompt" last_line_is "$prompt"

# A line edited with Left, Backspace and a typed character runs as edited.
type_text '$print$("editXd")'
keys Left Left Left BSpace
type_text e
wait_for "the edit shows on the prompt line" has_line "$prompt\$print\$(\"edited\")"
keys Enter
wait_for "the edited line runs" has_line "edited"

# Up recalls the previous line.
wait_for "a fresh prompt follows" last_line_is "$prompt"
keys Up
wait_for "Up recalls the previous line" last_line_is "$prompt\$print\$(\"edited\")"
keys Enter
wait_for "the recalled line runs" line_count_is 2 "edited"

# Tab completes a builtin name after `$`, and a variable name.
wait_for "a fresh prompt follows" last_line_is "$prompt"
type_text 'longvariable = 42'
keys Enter
wait_for "a fresh prompt follows" last_line_is "$prompt"
type_text '$print$($wher'
keys Tab
wait_for "Tab completes \$wher" last_line_is "$prompt\$print\$(\$whereami"
type_text ')'
keys Enter
wait_for "the completed call runs" has_line "$dir"
wait_for "a fresh prompt follows" last_line_is "$prompt"
type_text '$print$(longv'
keys Tab
wait_for "Tab completes a variable" last_line_is "$prompt\$print\$(longvariable"
type_text ')'
keys Enter
wait_for "the completed variable is printed" has_line "42"

# Ctrl-C drops the line being edited and gives a fresh prompt line.
wait_for "a fresh prompt follows" last_line_is "$prompt"
type_text '$print$("dropped")'
keys C-c
wait_for "Ctrl-C gives a fresh prompt line" last_line_is "$prompt"
type_text '$print$("kept")'
keys Enter
wait_for "the line after Ctrl-C runs" has_line "kept"
if screen | has_line "dropped"; then fail "the line dropped by Ctrl-C ran"; fi

# The prompt appears exactly once on each of the seven lines typed or dropped
# so far, and once on the empty prompt line below them: eight in all.
wait_for "a fresh prompt follows" last_line_is "$prompt"
if screen | grep -qF -- "$prompt$(trimmed "$prompt")"; then
    fail "a prompt appears twice on one line"
fi
prompt_lines=$(screen | grep -cF -- "$(trimmed "$prompt")")
if [ "$prompt_lines" -ne 8 ]; then fail "expected 8 prompt lines, saw $prompt_lines"; fi

# Ctrl-D on an empty line ends the REPL with status 0, the shell's next
# output starting on a line of its own.
keys C-d
wait_for "Ctrl-D ends the REPL with status 0" has_line "[tova ended with status 0]"

# The second session.
pane=session
tmux_ new-session -d -s session -x 160 -y 50 -c "$work" \
    "env HOME='$work' INPUTRC='$work/inputrc' '$tova'; echo \"[tova ended with status \$?]\"; sleep 600"
wait_for "the second REPL shows its prompt" last_line_is "$prompt"

# A failing line is reported and the prompt comes back; what the failing
# line would have assigned is not, and earlier variables are as they were.
enter_line 'kept = 5'
wait_for "a fresh prompt follows" last_line_is "$prompt"
enter_line 'kept = (kept + nosuchname)'
wait_for "the failing line is reported" has_line \
    'tova: "nosuchname" is not a number (and no variable of that name exists)'
wait_for "the prompt comes back after the failure" last_line_is "$prompt"
enter_line '$prnt$(kept)'
wait_for "a mistyped builtin is reported with the likely one" has_line \
    'tova: there is no builtin or variable named "prnt"; did you mean "print"?'
wait_for "the prompt comes back after the second failure" last_line_is "$prompt"
enter_line '$print$(("kept is " + $str$(kept)))'
wait_for "earlier variables are intact" has_line "kept is 5"

# A block typed over three lines: the open brace continues the statement
# under the continuation prompt until it closes.
wait_for "a fresh prompt follows" last_line_is "$prompt"
enter_line 'double = {'
wait_for "an open brace gives the continuation prompt" last_line_is "..."
enter_line '  end (arg0 * 2)'
wait_for "the continuation prompt stays while the brace is open" line_count_is 1 "...   end (arg0 * 2)"
enter_line '}'
wait_for "the closed block runs and the prompt comes back" last_line_is "$prompt"
enter_line '$print$($double$(21))'
wait_for "the function typed over three lines works" has_line "42"

# Ctrl-C while a statement is being continued drops all of it.
wait_for "a fresh prompt follows" last_line_is "$prompt"
enter_line 'compare (1) {'
wait_for "the continuation prompt" last_line_is "..."
enter_line '$print$("dropped block")'
keys C-c
wait_for "Ctrl-C drops the unfinished statement" last_line_is "$prompt"
enter_line '$print$("next")'
wait_for "the line after the dropped statement runs" has_line "next"
if screen | has_line "dropped block"; then fail "the statement dropped by Ctrl-C ran"; fi

# Ctrl-C stops an endless loop, and the prompt comes back.
wait_for "a fresh prompt follows" last_line_is "$prompt"
enter_line 'until (1) { x = 1 }'
sleep 0.5
if screen | last_line_is "$prompt"; then fail "the endless loop did not run"; fi
keys C-c
wait_for "Ctrl-C stops the loop" has_line "tova: interrupted in statement: until (1) { x = 1 }"
wait_for "the prompt comes back after the stop" last_line_is "$prompt"
enter_line '$print$(("still " + $str$(kept)))'
wait_for "the session goes on after the stop" has_line "still 5"

# help shows its page; exit ends the session with status 0.
wait_for "a fresh prompt follows" last_line_is "$prompt"
enter_line 'help'
wait_for "help shows how to leave" has_line "  exit, quit, Ctrl-D   leave tova"
wait_for "a fresh prompt follows" last_line_is "$prompt"
enter_line 'exit'
wait_for "exit ends the REPL with status 0" has_line "[tova ended with status 0]"

echo "the REPL edits, recalls, completes, goes on after failures, continues statements, stops" \
    "on Ctrl-C and ends as expected in a terminal"
