#!/usr/bin/env bash
# Two starts of the program: the second hands over and ends with 0, the first keeps running alone
# and its main window comes back from being minimized. Needs a display (label "gui").
#   second_start.sh PATH/TO/Dorvex
set -uo pipefail
program=${1:?usage: second_start.sh PATH/TO/Dorvex}
work=$(mktemp -d)
first=
cleanup() {
  [[ -n $first ]] && kill "$first" 2>/dev/null && wait "$first" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
# A session and a home of the test's own: no other instance can be found, nothing of the user's is touched.
mkdir -m 700 "$work/run" "$work/home"
export XDG_RUNTIME_DIR=$work/run HOME=$work/home XDG_DATA_HOME=$work/home/data XDG_CONFIG_HOME=$work/home/config
export GSETTINGS_BACKEND=memory NO_AT_BRIDGE=1

fail() { echo "second_start: $*" >&2; exit 1; }

"$program" >"$work/first.log" 2>&1 &
first=$!
window=$(timeout 60 xdotool search --sync --onlyvisible --pid "$first" --name '^Dorvex$' 2>/dev/null | head -n 1)
[[ -n $window ]] || fail "the first instance showed no window"
xdotool windowminimize --sync "$window" 2>/dev/null || true

timeout 30 "$program" --some-argument "two words" >"$work/second.log" 2>&1
status=$?
((status == 0)) || fail "the second start ended with $status: $(cat "$work/second.log")"
kill -0 "$first" 2>/dev/null || fail "the first instance is gone"
(($(pgrep -c -f "^$program") == 1)) || fail "more than one instance runs"

# The hand-over brings the main window back.
for ((i = 0; i < 50; i++)); do
  xprop -id "$window" _NET_WM_STATE 2>/dev/null | grep -q _NET_WM_STATE_HIDDEN || { echo "second_start: passed"; exit 0; }
  sleep 0.1
done
fail "the main window stayed minimized"
