#!/usr/bin/env bash
# Drives the REPL in a real terminal (a tmux pane) and reads the screen as a
# person would: the greeting points to help, a lone expression or call shows
# its value, a line that would do what nobody means is answered instead of
# run, mistakes in calls are named where they are made, and help NAME shows
# a builtin, keyword or function. A last session sends standard error to a
# file, to see that hints and notes go there and values to the screen.
#   prompt_test.sh TOVA_BINARY HAVE_READLINE
# Exits 77 (skipped) where tmux is missing or tova was built without readline.
set -u

source "$(dirname "$0")/pane.sh" "$1" "$2"
# The screen with what scrolled off it, for the longer answers.
screen() { tmux_ capture-pane -p -S -200 -t "$pane"; }

# Types a line and presses Enter.
enter() {
    tmux_ send-keys -t "$pane" -l -- "$1"
    tmux_ send-keys -t "$pane" Enter
}
# The screen's last non-empty lines are exactly the lines of $1.
tail_is() {
    local count
    count=$(printf '%s\n' "$1" | wc -l)
    [ "$(grep -v '^$' | tail -n "$count")" = "$1" ]
}
# Types a line; then exactly the given lines show before the next prompt.
shows() {
    local line=$1
    shift
    local expected
    expected=$(printf '%s\n' "$prompt$line" "$@" "$prompt" | sed 's/ *$//')
    enter "$line"
    wait_for "after \"$line\" the screen ends with:
$expected" tail_is "$expected"
}

start() {
    pane=$1
    tmux_ new-session -d -s "$pane" -x 200 -y 50 -c "$work" \
        "env HOME='$work' INPUTRC='$work/inputrc' $2; echo \"[tova ended with status \$?]\"; sleep 600"
    wait_for "the REPL shows its prompt" last_line_is "$prompt"
}

start values "'$tova'"
wait_for "the greeting says help" has_line \
    "Type help for help, help NAME on any builtin, keyword or function, exit to leave."

# A lone name or expression shows its value; strings stand in quotes.
shows 'x = 5'
shows 'x' '5'
shows '(1 + 2)' '3'
shows '"ab" * 3' '"ababab"'
shows '"1"' '"1"'
shows '(x * 2.5)' '12.500000'
# A call shows what its function gives; a builtin that only acts shows nothing,
# and so does a function that ends without a value.
shows '$print$("hi")' 'hi'
shows '$typeof$(x)' '"integer"'
shows 'seven = { end 7 }'
shows '$seven' '7'
shows 'quiet = { y = 1 }'
shows '$quiet'
shows '$writefile$("note.txt" "text")'
shows '$readfile$("note.txt")' '"text' '"'
# Legitimate statements run as before, a statement over several lines too.
shows 'list l'
shows 'add l x'
shows 'l' '[5]'
enter 'double = {'
wait_for "an open brace continues the statement" last_line_is "..."
enter '  end (arg0 * 2)'
wait_for "the statement still continues" line_count_is 1 "...   end (arg0 * 2)"
enter '}'
wait_for "the closed block runs and the prompt comes back" tail_is "... }
$(trimmed "$prompt")"
shows '$double$(21)' '42'

# Slips are answered and not run.
shows '1 + 2' 'tova: `1 + 2` would bind the name 1 to 2; to see a value type (1 + 2)'
shows '$print$((1 + 1))' '2'
shows 'x == 1' 'tova: `x == 1` would leave x unspecified (== does not assign); to see a value type (x == 1)'
shows 'x + 1' 'tova: `x + 1` would bind the name x to 1; to see a value type (x + 1)'
shows 'y = 1 + 2' \
    'tova: `y = 1 + 2` would bind y to 1 and leave out + 2: the value is one operand; to bind the whole, type y = (1 + 2)'
shows 'x' '5'
shows 'if (x == 5) { x = 6 }' \
    'tova: `if` is no TOVA word: compare (condition) { block } runs the block once when the condition holds'
shows 'while (1) { x = 7 }' \
    'tova: `while` is no TOVA word: until (condition) { block } repeats the block while the condition holds'
shows 'def f' \
    'tova: `def` is no TOVA word: a function is a block in a variable: name = { ... end value }, called as $name$(arguments)'
shows 'eachh (l) { x = 8 }' 'tova: `eachh` is no keyword; did you mean each? each (list) { block }'
shows 'ad l 2' 'tova: `ad` is no keyword; did you mean add? add list value'
shows 'comapre (1) { x = 9 }' 'tova: `comapre` is no keyword; did you mean compare? compare (condition) { block }'
shows 'x' '5'
shows 'l' '[5]'

# Mistakes in calls are named where they are made.
shows 'print(x)' 'tova: `print(x)` calls nothing: a call is written $print$(x)'
shows '$print(x)' 'tova: `$print(x)` calls nothing: with arguments, a call is written $print$(x)'
shows '$print$ (x)' \
    'tova: `$print$ (x)` leaves its arguments behind: write them right after the second $, without a blank: $print$(x)'
shows 'also math' 'tova: `also math` reads math as a variable or a number; a module is named in quotes: also "math"'
shows 'exit()' 'tova: `exit()` is no TOVA call: type exit alone on the line to leave tova (or press Ctrl-D)'
shows '?' 'tova: type help for the page, or help NAME about one builtin, keyword or function'
shows 'add2 = { end (arg0 + arg1) }'
shows '$add2$(1)' \
    'tova: failed in statement: end (arg0 + arg1) (in function add2)' \
    'tova: "arg1" is not a number (and no variable of that name exists)' \
    'tova: add2 was given 1 argument but reads arg1: it needs at least 2 arguments'
shows '$add2$(1 2 3)' 'tova: note: add2 reads 2 arguments and is given 3; the last one is not used' '3'

# help NAME for a builtin, a keyword and a library function; help keeps its page.
shows 'help size' 'size (builtin)' '    $size$(value)' \
    'the length of a string in bytes, or the number of items of a list' 'Example:' '    $print$($size$("hello"))'
shows 'help $until' 'until (keyword)' '    until (condition) { block }' \
    'repeats the block while the condition holds (tested before every pass)' 'Example:' '    n = 0' \
    '    until (n < 3) {' '        n += 1' '    }' '    $print$(n)'
shows 'help fib' 'fib (function of also "math")' '    $fib$(n)' 'the n-th Fibonacci number' 'Example:' \
    '    also "math"' '    $print$($fib$(10))'
shows 'help prnt' 'tova: no help about "prnt"; did you mean "print"? (help alone lists the builtins)'
enter 'help'
wait_for "help keeps its page" has_line "  exit, quit, Ctrl-D   leave tova"
wait_for "the page names help NAME" has_line \
    "  help NAME            a builtin, keyword or function, with an example"
enter 'exit'
wait_for "exit ends the REPL with status 0" has_line "[tova ended with status 0]"

# With standard error sent to a file, hints and notes go there; values stay on the screen.
start errors "'$tova' 2>errors.txt"
shows '1 + 2'
shows '(1 + 2)' '3'
shows 'one = { end arg0 }'
shows '$one$(4 5)' '4'
enter 'exit'
wait_for "exit ends the REPL with status 0" has_line "[tova ended with status 0]"
expected_errors='tova: `1 + 2` would bind the name 1 to 2; to see a value type (1 + 2)
tova: note: one reads 1 argument and is given 2; the last one is not used'
[ "$(cat "$work/errors.txt")" = "$expected_errors" ] ||
    fail "standard error held: $(cat "$work/errors.txt")"

echo "the prompt shows values, answers slips instead of running them, names mistakes in calls" \
    "and shows help NAME in a terminal"
