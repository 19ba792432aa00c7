# Helpers shared by the shell-script tests; source it after `set -euo pipefail`.

# Ends the test as failed, with the reason on standard error.
fail() { echo "FAILED: $*" >&2; exit 1; }

# Waits until a command succeeds, at most `seconds`, checking every $poll_seconds (0.1 by default):
#   wait_for SECONDS WHAT COMMAND [ARGS...]
wait_for() {
  local seconds=$1 what=$2
  shift 2
  local deadline=$((SECONDS + seconds))
  until "$@"; do
    ((SECONDS < deadline)) || fail "timed out waiting for $what"
    sleep "${poll_seconds:-0.1}"
  done
}

# The same wait by the clock, not by a count of tries (a check that starts wine can take a second
# on a loaded machine), ending with the command's own status instead of failing the test:
#   eventually SECONDS COMMAND [ARGS...] || fail "..."
eventually() {
  local deadline=$((SECONDS + $1))
  shift
  while ((SECONDS < deadline)); do
    "$@" && return 0
    sleep "${poll_seconds:-0.1}"
  done
  "$@"
}
