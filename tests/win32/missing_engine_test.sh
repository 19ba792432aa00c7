#!/usr/bin/env bash
# Dorvex.exe where the WebView2 Runtime is missing (wine has none), with the real loader beside it and
# then with no loader at all: one message box in Romanian says what is missing and where to get it
# (a screenshot of it goes to <artifacts>), and the program ends with 101 once it is closed.
#   missing_engine_test.sh <wine> <Dorvex.exe> <WebView2Loader.dll> <artifacts folder>
set -euo pipefail
wine=$1 program=$2 loader=$3 artifacts=$4
work=$(mktemp -d)
trap 'kill "$pid" 2>/dev/null || true; rm -rf "$work"' EXIT
mkdir -p "$artifacts"
fail() { echo "FAIL: $*" >&2; [[ -f $work/stderr ]] && cat "$work/stderr" >&2; exit 1; }
title="Dorvex nu a putut porni"

run_case() { # name with-loader(yes|no) expected-detail
  local name=$1 with_loader=$2 detail=$3 box status
  rm -rf "$work/program" && mkdir -p "$work/program"
  cp "$program" "$work/program/Dorvex.exe"
  [[ $with_loader == yes ]] && cp "$loader" "$work/program/WebView2Loader.dll"
  "$wine" "$work/program/Dorvex.exe" >/dev/null 2>"$work/stderr" &
  pid=$!
  box=""
  for _ in $(seq 300); do
    box=$(xdotool search --onlyvisible --name "^$title\$" 2>/dev/null | head -n 1) || true
    [[ -n $box ]] && break
    kill -0 "$pid" 2>/dev/null || fail "$name: the program ended without a message box"
    sleep 0.1
  done
  [[ -n $box ]] || fail "$name: no message box titled '$title'"
  sleep 0.5
  import -window root "$artifacts/missing-engine-$name.png" || fail "$name: no screenshot"
  kill -0 "$pid" 2>/dev/null || fail "$name: the program did not wait for the box to be closed"
  xdotool windowactivate --sync "$box" key --clearmodifiers Return
  for _ in $(seq 100); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  status=0
  wait "$pid" || status=$?
  ((status == 101)) || fail "$name: exit status $status, not 101"
  grep -q "lipsește Microsoft Edge WebView2 Runtime" "$work/stderr" || fail "$name: the message does not name the runtime"
  grep -q "https://developer.microsoft.com/microsoft-edge/webview2/" "$work/stderr" || fail "$name: the message does not say where to get it"
  grep -q "$detail" "$work/stderr" || fail "$name: the details do not say '$detail'"
  echo "$name: box shown ($artifacts/missing-engine-$name.png), exit status 101"
}

run_case no-runtime yes "the WebView2 Runtime is not installed"
run_case no-loader no "WebView2Loader.dll is missing"
