#!/usr/bin/env bash
# The Windows backend's native dialogs under wine, answered with synthetic keys (xdotool) on the
# test display:   dialogs_test.sh <wine> <dialog_probe.exe> <scenario>
set -euo pipefail
wine=$1 probe=$2 scenario=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
out=$work/answer.txt

fail() { echo "FAIL: $*" >&2; exit 1; }

# The window of that exact title, once it is shown (at most 30 s).
window_named() {
  local id
  for _ in $(seq 300); do
    id=$(xdotool search --onlyvisible --name "^($1)\$" 2>/dev/null | head -n 1) || true
    [[ -n $id ]] && { echo "$id"; return; }
    sleep 0.1
  done
  fail "no window named '$1'"
}

# Starts the probe in the background (its pid in $pid); the caller then sends keys.
answer() {
  rm -f "$out"
  "$wine" "$probe" "$@" >/dev/null 2>&1 &
  pid=$!
}

wait_answer() { # sets $got to the answer the probe wrote
  for _ in $(seq 300); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$pid" 2>/dev/null && fail "the dialog did not close"
  wait "$pid" || fail "the probe failed"
  got=$(cat "$out")
}

case $scenario in
question)
  # Return takes the default button, which must be No; Alt+Y answers Yes.
  answer question "$out" "Dorvex test" $'Închizi?\n\n•  Plan A'
  box=$(window_named "Dorvex test")
  owner=$(window_named "Dorvex owner")
  # The box belongs to the window that asked: the window manager sees it as its transient.
  xprop -id "$box" WM_TRANSIENT_FOR | grep -qi "$(printf '0x%x' "$owner")" || fail "the box is not owned by its window"
  xdotool windowactivate --sync "$box" key --clearmodifiers Return
  wait_answer
  [[ $got == no ]] || fail "Return did not answer No"

  answer question "$out" "Dorvex test" "Închizi?"
  box=$(window_named "Dorvex test")
  xdotool windowactivate --sync "$box" key --clearmodifiers alt+y
  wait_answer
  [[ $got == yes ]] || fail "Alt+Y did not answer Yes"
  ;;
save)
  # A name typed without an extension gets the default one; an existing file is replaced only
  # after the system's prompt; Escape cancels.
  folder=$("$wine" winepath -w "$work" 2>/dev/null | tr -d '\r')
  answer save "$out" "raport.PDF" "PDF (*.pdf)" "*.pdf" "pdf"
  dialog=$(window_named "Save|Save as|Save As")
  sleep 0.5
  xdotool windowactivate --sync "$dialog" key --clearmodifiers Home shift+End BackSpace type --delay 20 "$folder\\summary"
  xdotool key --clearmodifiers Return
  wait_answer
  [[ $got == "$folder\\summary.pdf" ]] || fail "chose '$got', not $folder\\summary.pdf"

  : >"$work/summary.pdf"
  answer save "$out" "summary.pdf" "PDF (*.pdf)" "*.pdf" "pdf"
  dialog=$(window_named "Save|Save as|Save As")
  sleep 0.5
  xdotool windowactivate --sync "$dialog" key --clearmodifiers Home shift+End BackSpace type --delay 20 "$folder\\summary.pdf"
  xdotool key --clearmodifiers Return
  # The system's prompt (wine titles it like the dialog) comes up as a second window.
  prompted=false
  for _ in $(seq 300); do
    (($(xdotool search --onlyvisible --name '^(Save|Save as|Save As)$' 2>/dev/null | wc -l) >= 2)) && { prompted=true; break; }
    sleep 0.1
  done
  $prompted || fail "no prompt before replacing an existing file"
  sleep 0.5
  xdotool key --clearmodifiers alt+y
  wait_answer
  [[ $got == "$folder\\summary.pdf" ]] || fail "after the prompt chose '$got'"

  answer save "$out" "x.txt" "TXT (*.txt)" "*.txt" "txt"
  dialog=$(window_named "Save|Save as|Save As")
  sleep 0.5
  xdotool windowactivate --sync "$dialog" key --clearmodifiers Escape
  wait_answer
  [[ $got == cancelled ]] || fail "Escape did not cancel"
  ;;
*)
  fail "unknown scenario $scenario"
  ;;
esac
echo "ok: $scenario"
