#!/usr/bin/env bash
# Dragging the frameless window from the page's drag region, with the real pointer of the test
# display (xdotool): the system's move follows the pointer until the button is released.
#   window_drag_test.sh <wine> <window_probe.exe>
set -euo pipefail
wine=$1 probe=$2
work=$(mktemp -d)
trap 'kill "$pid" 2>/dev/null || true; rm -rf "$work"' EXIT
out=$work/drag.txt
fail() { echo "FAIL: $*" >&2; [[ -f $out ]] && cat "$out" >&2; exit 1; }

"$wine" "$probe" drag "$("$wine" winepath -w "$out" 2>/dev/null | tr -d '\r')" >/dev/null 2>&1 &
pid=$!
for _ in $(seq 300); do
  grep -q '^ready' "$out" 2>/dev/null && break
  sleep 0.1
done
read -r _ left top < <(grep '^ready' "$out") || fail "the probe's window did not come up"

xdotool mousemove $((left + 200)) $((top + 150))
sleep 0.3
xdotool mousedown 1
sleep 0.6
for step in $(seq 10); do
  xdotool mousemove $((left + 200 + step * 6)) $((top + 150 + step * 4))
  sleep 0.05
done
sleep 0.3
xdotool mouseup 1

for _ in $(seq 200); do
  grep -q -E '^(moved|refused|no-press)' "$out" && break
  sleep 0.1
done
wait "$pid" || fail "the probe failed"
got=$(grep -E '^(moved|refused|no-press)' "$out") || fail "the probe said nothing after the press"
[[ $got == "moved $((left + 60)) $((top + 40))" ]] || fail "the window ended at '$got', not $((left + 60)) $((top + 40))"
echo "the window followed the pointer from $left,$top to $((left + 60)),$((top + 40))"
