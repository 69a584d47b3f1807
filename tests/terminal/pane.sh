# Helpers for driving the REPL in a tmux pane, sourced by the terminal tests:
# a private tmux server, a scratch folder that is the home folder too, and
# waiting for the screen to show what a person would see.
#   source pane.sh TOVA_BINARY HAVE_READLINE
# Exits 77 (skipped) where tmux is missing or tova was built without readline.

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
    chmod -R u+rwx "$work" 2>/dev/null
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

pane=tova # the session the steps type into and read
screen() { tmux_ capture-pane -p -t "$pane"; }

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

keys() { tmux_ send-keys -t "$pane" "$@"; }
type_text() { tmux_ send-keys -t "$pane" -l -- "$1"; }
# Types a line and presses Enter.
enter_line() {
    type_text "$1"
    keys Enter
}

# Starts tova in a new tmux session named $1 (which becomes the pane typed
# into), in the scratch folder with it as the home folder; further words are
# settings for tova's environment. The shell says how tova ended.
start_tova() {
    pane=$1
    shift
    tmux_ new-session -d -s "$pane" -x 160 -y 50 -c "$work" \
        "env HOME='$work' INPUTRC='$work/inputrc' $* '$tova'; echo \"[tova ended with status \$?]\"; sleep 600"
}
