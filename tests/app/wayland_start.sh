#!/usr/bin/env bash
# The program on a Wayland desktop: under a headless Weston (no X server) it starts, shows its page
# (its first answer to the page's bridge calls, noted by the preloaded probe), and a second start
# that carries the desktop's activation token hands over and ends with 0 while the first runs on.
#   wayland_start.sh PATH/TO/Dorvex PATH/TO/first_answer_probe.so
set -uo pipefail
program=${1:?usage: wayland_start.sh PATH/TO/Dorvex PATH/TO/first_answer_probe.so}
probe=${2:?usage: wayland_start.sh PATH/TO/Dorvex PATH/TO/first_answer_probe.so}
command -v weston >/dev/null || { echo "wayland_start: weston is not installed (scripts/install-deps)"; exit 77; }
work=$(mktemp -d)
compositor=
first=
cleanup() {
  [[ -n $first ]] && kill "$first" 2>/dev/null && wait "$first" 2>/dev/null
  [[ -n $compositor ]] && kill "$compositor" 2>/dev/null && wait "$compositor" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "wayland_start: $*" >&2; exit 1; }

mkdir -m 700 "$work/run" "$work/home"
export XDG_RUNTIME_DIR=$work/run HOME=$work/home XDG_DATA_HOME=$work/home/data XDG_CONFIG_HOME=$work/home/config
export GSETTINGS_BACKEND=memory NO_AT_BRIDGE=1 GDK_BACKEND=wayland WAYLAND_DISPLAY=wayland-test
unset DISPLAY

weston --backend=headless-backend.so --socket=wayland-test --idle-time=0 >"$work/weston.log" 2>&1 &
compositor=$!
for ((i = 0; i < 100; i++)); do [[ -S $work/run/wayland-test ]] && break; sleep 0.05; done
[[ -S $work/run/wayland-test ]] || fail "weston did not start: $(cat "$work/weston.log")"

LD_PRELOAD=$probe DORVEX_BENCH_MARK_FILE=$work/answered "$program" >"$work/first.log" 2>&1 &
first=$!
for ((i = 0; i < 600; i++)); do
  [[ -s $work/answered ]] && break
  kill -0 "$first" 2>/dev/null || fail "the program ended: $(cat "$work/first.log")"
  sleep 0.05
done
[[ -s $work/answered ]] || fail "the page was never answered: $(cat "$work/first.log")"

XDG_ACTIVATION_TOKEN=token-of-the-second-start timeout 30 "$program" >"$work/second.log" 2>&1
status=$?
((status == 0)) || fail "the second start ended with $status: $(cat "$work/second.log")"
sleep 0.5
kill -0 "$first" 2>/dev/null || fail "the first instance is gone: $(cat "$work/first.log")"
echo "wayland_start: passed"
