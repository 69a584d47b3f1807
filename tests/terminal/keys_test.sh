#!/usr/bin/env bash
# The REPL in a real terminal (a tmux pane), for what the session keeps and
# shows: the history file across sessions, Tab for calls, modules and files,
# Ctrl-C and Ctrl-D in a statement's $input, a current folder that is
# removed, and the watch. The home folder is the test's scratch folder.
#   keys_test.sh TOVA_BINARY HAVE_READLINE
# Exits 77 (skipped) where tmux is missing or tova was built without readline.
set -u
source "$(dirname "$0")/pane.sh" "$1" "$2"

history_file="$work/.tova_history"

# --- History: a statement typed over several lines is one entry, kept in
# the home folder for the next session.
start_tova first
wait_for "the REPL shows its prompt" last_line_is "$prompt"
enter_line 'triple = {'
wait_for "the continuation prompt" last_line_is "..."
enter_line '  end (arg0 * 3)'
enter_line '}'
wait_for "the statement runs" last_line_is "$prompt"
enter_line '$print$("first session")'
wait_for "the line runs" has_line "first session"
keys C-d
wait_for "Ctrl-D ends the first session" has_line "[tova ended with status 0]"
[ -f "$history_file" ] || fail "no history file in the home folder"
[ "$(wc -l <"$history_file")" -eq 2 ] || fail "expected two entries in the history file: $(cat "$history_file")"

start_tova second
wait_for "the second REPL shows its prompt" last_line_is "$prompt"
keys Up
wait_for "Up recalls the last line of the first session" last_line_is "$prompt\$print\$(\"first session\")"
keys Up
wait_for "Up again recalls the whole statement typed over three lines" has_line "  end (arg0 * 3)"
keys Enter
wait_for "the recalled statement runs" last_line_is "$prompt"
enter_line '$print$($triple$(14))'
wait_for "the function from the recalled statement works" has_line "42"

# --- Tab: a builtin as a call, a function, a module after also ", a file
# inside the quotes of a file builtin.
wait_for "a fresh prompt follows" last_line_is "$prompt"
type_text '$pri'
keys Tab
wait_for "Tab completes a builtin as a call" last_line_is "$prompt\$print\$("
type_text '$tri'
keys Tab
wait_for "Tab completes a function as a call" last_line_is "$prompt\$print\$(\$triple\$("
type_text '2))'
keys Enter
wait_for "the completed calls run" has_line "6"
mkdir "$work/lib" 2>/dev/null
echo 'shout = { end (arg0 + "!") }' >"$work/lib/shouting.TOVA"
echo 'some notes' >"$work/notes_for_tab.txt"
wait_for "a fresh prompt follows" last_line_is "$prompt"
type_text 'also "sho'
keys Tab
wait_for "Tab completes a module name and closes the quote" last_line_is "${prompt}also \"shouting\""
keys Enter
wait_for "a fresh prompt follows" last_line_is "$prompt"
type_text '$print$($readfile$("notes_f'
keys Tab
wait_for "Tab completes a file name and closes the quote" last_line_is \
    "$prompt\$print\$(\$readfile\$(\"notes_for_tab.txt\""
type_text '))'
keys Enter
wait_for "the completed file is read" has_line "some notes"

# --- $input: Ctrl-C stops the statement waiting in it, Ctrl-D ends it as a
# failure; the session and its variables go on.
wait_for "a fresh prompt follows" last_line_is "$prompt"
enter_line 'answer = $input'
sleep 0.3
keys C-c
wait_for "Ctrl-C stops the statement in \$input" has_line "tova: interrupted in statement: answer = \$input"
wait_for "the prompt comes back" last_line_is "$prompt"
enter_line 'answer = $input'
sleep 0.3
keys C-d
wait_for "Ctrl-D ends the statement as a failure" has_line \
    "tova: the input ended (Ctrl-D) while the statement waited in \$input"
wait_for "the prompt comes back after Ctrl-D" last_line_is "$prompt"
enter_line '$print$($triple$(5))'
wait_for "the session goes on with its variables" has_line "15"

# --- The current folder removed: named once, the prompt marks it, cd mends it.
wait_for "a fresh prompt follows" last_line_is "$prompt"
enter_line 'kept = 7'
enter_line '$mkdir$("d")'
enter_line '$cd$("d")'
wait_for "the prompt is in the new folder" last_line_is "$dir/d \$ "
enter_line '$rm$("../d")'
wait_for "the lost folder is named" has_line \
    "tova: the current folder $dir/d is gone (No such file or directory); \$cd\$ to a folder that exists"
wait_for "the prompt marks the folder as gone" last_line_is "$dir/d (gone) \$ "
enter_line '$print$(kept)'
wait_for "the variables are kept" has_line "7"
wait_for "the marked prompt stays" last_line_is "$dir/d (gone) \$ "
wait_for "the problem is named once" line_count_is 1 \
    "tova: the current folder $dir/d is gone (No such file or directory); \$cd\$ to a folder that exists"
enter_line '$cd$("..")'
wait_for "cd to a folder that exists mends the prompt" last_line_is "$prompt"

# --- The watch: what each line makes and changes, and what ends with a block
# or a call, on standard error; watch again turns it off.
keys C-l
wait_for "the screen is cleared" last_line_is "$prompt"
enter_line 'watch'
wait_for "the watch is on" has_line \
    "watch on: after each line, the names it made or changed, and those that ended with a block or call (type watch again to stop)"
enter_line 'total = 0'
wait_for "a new name is shown" has_line "new  total = 0"
enter_line 'list l'
enter_line 'add l 1'
enter_line 'add l 2'
wait_for "a list changed in place is shown" has_line "changed  l = [1, 2]"
enter_line 'compare (1) { inside = 5 }'
wait_for "a name that ends with its block is shown" has_line \
    "not kept  inside (bound inside a block, it ended with it)"
enter_line 'bump = { total = (total + arg0) }'
enter_line '$bump$(3)'
wait_for "a caller's variable changed by a function is shown" has_line "changed  total = 3"
enter_line 'watch'
wait_for "the watch is off" has_line "watch off"
enter_line 'quiet = 1'
wait_for "a fresh prompt follows" last_line_is "$prompt"
if screen | grep -qF "new  quiet"; then fail "the watch showed a line after it was turned off"; fi
enter_line 'exit'
wait_for "exit ends the second session" line_count_is 1 "[tova ended with status 0]"

# --- TOVA_HISTORY set and empty keeps no history file; a home folder that
# cannot be written is no failure.
rm -f "$history_file"
start_tova off TOVA_HISTORY=
wait_for "the REPL without a history file starts" last_line_is "$prompt"
enter_line '$print$("not kept")'
wait_for "the line runs" has_line "not kept"
enter_line 'exit'
wait_for "the session ends" has_line "[tova ended with status 0]"
[ ! -e "$history_file" ] || fail "TOVA_HISTORY= still wrote $history_file"

start_tova unwritable "TOVA_HISTORY='$work/no/such/folder/history'"
wait_for "the REPL with an unwritable history file starts" last_line_is "$prompt"
enter_line '$print$("goes on")'
wait_for "a line runs though its history cannot be written" has_line "goes on"
keys Up
wait_for "the history is kept in memory" last_line_is "$prompt\$print\$(\"goes on\")"
keys C-u
enter_line 'exit'
wait_for "the session ends with status 0" has_line "[tova ended with status 0]"

echo "the REPL keeps its history, completes calls, modules and files, stops \$input on Ctrl-C and" \
    "Ctrl-D, survives a removed folder and watches its lines in a terminal"
