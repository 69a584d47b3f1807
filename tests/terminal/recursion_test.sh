#!/usr/bin/env bash
# The REPL in a real terminal (a tmux pane) after a recursion without end: the
# line fails with "recursion too deep", the prompt comes back, the session
# goes on, and the memory the recursion took is given back (the executor's
# frames, the stack pages of the tree walk, the blocks of dropped values and
# Scope nodes, what the allocator held free).
#   recursion_test.sh TOVA_BINARY HAVE_READLINE SANITIZED
# Exits 77 (skipped) where tmux is missing or tova was built without readline.
set -u
source "$(dirname "$0")/pane.sh" "$1" "$2"
sanitized=${3:-OFF}

# The resident memory of the tova in the pane, in KiB.
resident() {
    local shell
    shell=$(tmux_ display-message -p -t "$pane" '#{pane_pid}')
    awk '/^VmRSS:/ { print $2 }' "/proc/$(pgrep -P "$shell" -x tova)/status"
}
# Far above what an idle session holds, far below what the recursions took.
most=$((100 * 1024))

start_tova session
wait_for "the REPL shows its prompt" last_line_is "$prompt"
enter_line 'list l'
wait_for "the list is made" last_line_is "$prompt"
enter_line 'add l 1'
wait_for "the list has an item" last_line_is "$prompt"
count=0
# A compiled body, one the tree walk runs on the native stack, and one that
# calls itself inside `each`, which leaves millions of dropped values and
# Scope nodes behind.
bodies=('r = { end (1 + $r) }' 'r = { x = $r }' 'r = { each (arg0) { $r$(arg0) } }')
calls=('$r' '$r' '$r$(l)')
for i in "${!bodies[@]}"; do
    body=${bodies[$i]}
    enter_line "$body"
    wait_for "the function is defined" last_line_is "$prompt"
    enter_line "${calls[$i]}"
    count=$((count + 1))
    # A runaway recursion takes seconds, more in builds without optimisation.
    timeout_seconds=240
    wait_for "\"$body\" fails with recursion too deep" line_count_is "$count" \
        "tova: recursion too deep: calls, blocks, parentheses or lists nest deeper than the interpreter's stack allows"
    timeout_seconds=60
    wait_for "the prompt comes back after \"$body\"" last_line_is "$prompt"
    case "$sanitized" in
        ON | on | TRUE | true | 1) ;; # the sanitizers keep memory of their own
        *)
            kept=$(resident)
            [ "$kept" -lt "$most" ] || fail "after \"$body\" the session holds $kept KiB"
            ;;
    esac
done
enter_line '$print$((1 + 1))'
wait_for "the session goes on" has_line "2"
echo "PASSED"
