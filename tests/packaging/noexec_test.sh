#!/usr/bin/env bash
# The program starts its installer from a temporary folder mounted noexec: the installer tests of the
# update run in a mount namespace of their own, with TMPDIR on a fresh noexec tmpfs.
#
#   noexec_test.sh UPDATE_HTTPS_TESTS_BINARY
set -euo pipefail
binary=${1:?usage: noexec_test.sh UPDATE_HTTPS_TESTS_BINARY}
if [[ $(id -u) -ne 0 ]] || ! unshare --mount true 2>/dev/null; then
  echo "skipped: a noexec mount needs root and mount namespaces"
  exit 77
fi
exec unshare --mount --propagation private bash -c '
  set -e
  tmp=$(mktemp -d)
  mount -t tmpfs -o noexec,nosuid,nodev,size=64m tmpfs "$tmp"
  printf "#!/bin/sh\nexit 0\n" >"$tmp/probe" && chmod 755 "$tmp/probe"
  if "$tmp/probe" 2>/dev/null; then echo "FAILED: the tmpfs is not noexec" >&2; exit 1; fi
  TMPDIR=$tmp "$1" --gtest_filter="InstallerStart.*:UpdateEndToEndTest.InstallsTheUpdateAndEnds"
' noexec "$binary"
