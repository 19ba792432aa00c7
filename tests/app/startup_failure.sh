#!/usr/bin/env bash
# Start-up failures reach a user who has no terminal: with a display the reason is shown in a
# message box in Romanian (and written to standard error), the program ends with 101 once the box is
# closed; without a display it goes to standard error only and the program ends at once.
#   startup_failure.sh PATH/TO/Dorvex
set -uo pipefail
program=${1:?usage: startup_failure.sh PATH/TO/Dorvex}
work=$(mktemp -d)
pid=
cleanup() {
  [[ -n $pid ]] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "startup_failure: $*" >&2; exit 1; }
mkdir -m 700 "$work/home"
export HOME=$work/home XDG_DATA_HOME=$work/home/data XDG_CONFIG_HOME=$work/home/config
export GSETTINGS_BACKEND=memory NO_AT_BRIDGE=1

# A session folder others may write to: the lock is refused.
mkdir -m 755 "$work/shared-run"
XDG_RUNTIME_DIR=$work/shared-run "$program" >"$work/refused.log" 2>&1 &
pid=$!
box=$(timeout 30 xdotool search --sync --onlyvisible --pid "$pid" --name '^Dorvex nu a putut porni$' 2>/dev/null | head -n 1)
[[ -n $box ]] || fail "no message box: $(cat "$work/refused.log")"
kill -0 "$pid" 2>/dev/null || fail "the program ended before the box was closed"
grep -qF "Dosarul de sesiune în care Dorvex își ține blocarea nu este doar al tău" "$work/refused.log" ||
  fail "standard error lacks the reason: $(cat "$work/refused.log")"
grep -qF "error while running Dorvex: " "$work/refused.log" || fail "standard error lacks the technical line"
xdotool windowfocus --sync "$box" 2>/dev/null
sleep 0.3
xdotool key Escape
timeout 20 tail --pid="$pid" -f /dev/null || fail "the program went on after the box was closed"
wait "$pid"
status=$?
pid=
((status == 101)) || fail "the refused start ended with $status"

# No display at all: the engine cannot start; the message goes to standard error only.
mkdir -m 700 "$work/run"
env -u DISPLAY -u WAYLAND_DISPLAY XDG_RUNTIME_DIR="$work/run" timeout 30 "$program" >"$work/headless.log" 2>&1
status=$?
((status == 101)) || fail "without a display the program ended with $status: $(cat "$work/headless.log")"
grep -qF "Motorul web al sistemului nu a putut porni" "$work/headless.log" ||
  fail "standard error lacks the reason: $(cat "$work/headless.log")"
echo "startup_failure: passed"
