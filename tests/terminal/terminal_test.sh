#!/usr/bin/env bash
# Drives the REPL in a real terminal (a tmux pane): editing keys, history,
# completion, Ctrl-C and Ctrl-D, reading the screen as a person would.
#   terminal_test.sh TOVA_BINARY HAVE_READLINE
# Exits 77 (skipped) where tmux is missing or tova was built without readline.
set -u

tova=$1
have_readline=$2
skip=77

if ! command -v tmux >/dev/null 2>&1; then
    echo "SKIPPED: tmux is not installed, so the REPL cannot be driven in a terminal" \
        "(Debian: apt-get install tmux)"
    exit $skip
fi
case "$have_readline" in
    ON | on | TRUE | true | 1) ;;
    *)
        echo "SKIPPED: tova was built without GNU readline, so it has no line editing" \
            "(Debian: apt-get install libreadline-dev, then configure again)"
        exit $skip
        ;;
esac

unset TMUX # a private server, even when the tests run inside tmux
work=$(mktemp -d)
socket="tova-terminal-$$"
tmux_() { tmux -L "$socket" -f /dev/null "$@"; }
cleanup() {
    tmux_ kill-server >/dev/null 2>&1
    rm -rf "$work"
}
trap cleanup EXIT

mkdir "$work/lib" # present, so that the REPL asks no question at start
: >"$work/inputrc" # the user's readline settings stay out of the test
dir=$(cd "$work" && pwd -P)
prompt="$dir \$ "
# Slow builds (sanitizers) take a while to start and to answer.
timeout_seconds=60

# Every step builds on the ones before it, so the first failure ends the test.
fail() {
    echo "FAILED: $1"
    echo "--- screen ---"
    screen
    echo "--------------"
    exit 1
}

screen() { tmux_ capture-pane -p -t tova; }

# Waits until `condition` (a command reading the screen on its standard input) holds.
wait_for() {
    local what=$1
    shift
    local deadline=$((SECONDS + timeout_seconds))
    while ((SECONDS < deadline)); do
        if screen | "$@" >/dev/null 2>&1; then return 0; fi
        sleep 0.1
    done
    fail "$what"
}

# The screen drops blanks at the ends of lines; so do these comparisons.
trimmed() { printf '%s' "${1%"${1##*[! ]}"}"; }
# The screen has a line that is exactly $1.
has_line() { grep -qxF -- "$(trimmed "$1")"; }
# The screen's last non-empty line is exactly $1.
last_line_is() { [ "$(grep -v '^$' | tail -n 1)" = "$(trimmed "$1")" ]; }
# $1 lines of the screen are exactly $2.
line_count_is() { [ "$(grep -cxF -- "$(trimmed "$2")")" -eq "$1" ]; }

keys() { tmux_ send-keys -t tova "$@"; }
type_text() { tmux_ send-keys -t tova -l -- "$1"; }

tmux_ new-session -d -s tova -x 160 -y 50 -c "$work" \
    "env HOME='$work' INPUTRC='$work/inputrc' '$tova'; echo \"[tova ended with status \$?]\"; sleep 600"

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

echo "the REPL edits, recalls, completes and ends as expected in a terminal"
