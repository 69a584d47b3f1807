#!/usr/bin/env bash
# Under a small limit on the address space (ulimit -v), the interpreter's
# stack and the executor's frames take what fits: a recursion without end
# still ends with "recursion too deep" and the failure status of a script, a
# recursion that fits gives its value, and nothing dies by a signal.
#   address_space_test.sh TOVA_BINARY SANITIZED
# Exits 77 (skipped) in a build under the sanitizers, which reserve far more
# address space than these limits before the program starts.
set -u
tova=$1
case "${2:-OFF}" in
    ON | on | TRUE | true | 1)
        echo "SKIPPED: the sanitizers reserve more address space than the limits tried here"
        exit 77
        ;;
esac

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
mkdir lib

failures=0
fail() {
    echo "FAILED: $1"
    failures=$((failures + 1))
}

# Each place a call can stand, recursing without end.
runaways=(
    'r = { end $r }'
    'r = { end (1 + $r$((arg0 + 1))) }'
    'r = { $r }'
    'r = { compare (1) { $r } }'
    'r = { x = $r }'
    'r = { until (1) { $r } }'
    'r = { each ("a") { $r } }'
    'r = { $print$($r) }'
)
# The same places, recursing 300 levels deep and ending.
deep=(
    'd = { compare (arg0 > 0) { end (1 + $d$((arg0 - 1))) } }'
    'd = { compare (arg0 > 0) { x = $d$((arg0 - 1))
end (x + 1) } }'
    'd = { until (arg0 > 0) { end (1 + $d$((arg0 - 1))) } }'
    'd = { compare (arg0 > 0) { each ("a") { end (1 + $d$((arg0 - 1))) } } }'
)

for limit in 10240 20480 51200; do
    for body in "${runaways[@]}"; do
        printf '%s\n$r$(0)\n' "$body" >runaway.TOVA
        (ulimit -v "$limit" && exec "$tova" runaway.TOVA) >out 2>err
        status=$?
        [ "$status" -eq 1 ] || fail "under ${limit} KiB, \"$body\" ended with status $status (not 1): $(tail -c 300 err)"
        grep -q "recursion too deep" err || fail "under ${limit} KiB, \"$body\" did not say recursion too deep: $(tail -c 300 err)"
    done
    for body in "${deep[@]}"; do
        printf '%s\n$print$($d$(300))\n' "$body" >deep.TOVA
        (ulimit -v "$limit" && exec "$tova" deep.TOVA) >out 2>err
        status=$?
        [ "$status" -eq 0 ] && [ "$(cat out)" = 300 ] ||
            fail "under ${limit} KiB, \"$body\" 300 levels deep ended with status $status, output \"$(cat out)\": $(tail -c 300 err)"
    done
    # The REPL fed by a pipe ends a failure as always: the report, then the
    # runtime's own report of the exception (status 134).
    (ulimit -v "$limit" && printf 'r = { end (1 + $r) }\n$r\n' | exec "$tova") >out 2>err
    status=$?
    [ "$status" -eq 134 ] && grep -q "recursion too deep" err ||
        fail "under ${limit} KiB, the REPL ended a runaway recursion with status $status: $(tail -c 300 err)"
done

[ "$failures" -eq 0 ] || exit 1
echo "PASSED"
