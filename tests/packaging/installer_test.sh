#!/usr/bin/env bash
# The self-extracting installer on its own, with a small stand-in program (a script that records how
# it was started): per-user install, update beside the old version, the files a desktop reads,
# uninstall, a missing system library, the wait for a running program's lock, and SIGKILL at random
# points of an update.
#
#   installer_test.sh SCENARIO        (scenarios: the functions named scenario_*)
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
top=$(cd "$here/../.." && pwd)
pack="$top/packaging/linux/pack-installer"
scenario=${1:?usage: installer_test.sh SCENARIO}

work=$(mktemp -d /tmp/dorvex-installer.XXXXXX)
trap 'status=$?; if ((status)); then echo "(kept $work)" >&2; else rm -rf "$work"; fi' EXIT
export HOME="$work/home" XDG_DATA_HOME="$work/home/.local/share" XDG_RUNTIME_DIR="$work/runtime"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
lib_root=$HOME/.local/lib/dorvex
launcher=$HOME/.local/bin/dorvex
desktop=$XDG_DATA_HOME/applications/com.dorvex.shell.desktop
metainfo=$XDG_DATA_HOME/metainfo/com.dorvex.shell.metainfo.xml
data=$XDG_DATA_HOME/com.dorvex.shell

# fail, wait_for
source "$top/tests/support/testlib.sh"
poll_seconds=0.05

convert -size 64x64 xc:'#b91c1c' "$work/icon.png"
# Packs version $1 of the stand-in program into $work/$1.run; further arguments go to pack-installer.
make_run() {
  local version=$1
  shift
  mkdir -p "$work/programs"
  cat >"$work/programs/$version" <<PROGRAM
#!/bin/sh
{ printf '%s' "$version"; for a in "\$@"; do printf '|%s' "\$a"; done; echo; } >>"$work/started"
PROGRAM
  chmod 755 "$work/programs/$version"
  "$pack" --program "$work/programs/$version" --version "$version" --icon "$work/icon.png" --out "$work/$version.run" "$@"
}
current() { readlink "$lib_root/current"; }
started_with() { [[ -f $work/started ]] && [[ $(tail -n 1 "$work/started") == "$1" ]]; }

scenario_install_update_uninstall() {
  make_run 1.0.0
  make_run 1.0.1
  make_run 1.0.2
  sh "$work/1.0.0.run" --passive >/dev/null
  [[ $(current) == 1.0.0 ]] || fail "1.0.0 is not the current version"
  "$launcher" first
  started_with "1.0.0|first" || fail "the launcher does not start 1.0.0"
  desktop-file-validate "$desktop" || fail "the desktop entry does not validate"
  appstreamcli validate --no-net --pedantic "$metainfo" >"$work/appstream.log" 2>&1 ||
    { cat "$work/appstream.log" >&2; fail "the metainfo does not validate"; }
  grep -qx "Exec=$launcher" "$desktop" || fail "the desktop entry does not start the launcher"
  for size in 32 48 64 128 256 512; do
    [[ $(identify -format '%wx%h' "$XDG_DATA_HOME/icons/hicolor/${size}x$size/apps/com.dorvex.shell.png") == "${size}x$size" ]] ||
      fail "no ${size}x$size icon"
  done

  # The user's data, which no install, update or uninstall may touch.
  mkdir -p "$data"
  head -c 64 /dev/urandom >"$data/device.key"
  head -c 80 /dev/urandom >"$data/login.dat"
  local before
  before=$(cd "$data" && sha256sum device.key login.dat)

  sh "$work/1.0.1.run" --passive --update --restart --args "two words" "" --flag >/dev/null
  wait_for 10 "the restart" started_with "1.0.1|two words||--flag"
  [[ $(current) == 1.0.1 && -d $lib_root/1.0.0 ]] || fail "1.0.1 is not beside 1.0.0"
  sh "$work/1.0.2.run" --passive --update >/dev/null
  [[ $(current) == 1.0.2 && -d $lib_root/1.0.1 && ! -e $lib_root/1.0.0 ]] ||
    fail "the version before last was not removed: $(ls "$lib_root")"
  # Installing the version in use again goes to a fresh folder; the running one stays whole.
  sh "$work/1.0.2.run" --passive >/dev/null
  [[ $(current) == "1.0.2~2" && -x $lib_root/1.0.2/bin/Dorvex ]] || fail "a reinstall replaced the running files"

  sh "$work/1.0.2.run" --uninstall >/dev/null
  [[ ! -e $lib_root && ! -e $launcher && ! -e $desktop && ! -e $metainfo ]] || fail "uninstall left the program"
  [[ $(cd "$data" && sha256sum device.key login.dat) == "$before" ]] || fail "the data folder changed"
}

scenario_missing_library_installs_nothing() {
  make_run 1.0.0 --need libdorvex-absent.so.7=libdorvex-absent7 --need libc.so.6=libc6
  local status=0
  sh "$work/1.0.0.run" --passive >"$work/out" 2>&1 || status=$?
  ((status != 0)) || fail "the installer succeeded without the library"
  grep -q "apt-get install libdorvex-absent7$" "$work/out" || fail "no advice on what to install: $(cat "$work/out")"
  [[ ! -e $lib_root && ! -e $launcher ]] || fail "something was installed"
}

scenario_update_waits_for_the_running_program() {
  make_run 1.0.0
  sh "$work/1.0.0.run" --passive >/dev/null
  make_run 1.0.1
  # The running program holds its instance lock for two more seconds.
  flock "$XDG_RUNTIME_DIR/com.dorvex.shell.lock" sleep 2 &
  local holder=$!
  sleep 0.3
  sh "$work/1.0.1.run" --passive --update >/dev/null
  kill -0 "$holder" 2>/dev/null && fail "the installer did not wait for the lock"
  [[ $(current) == 1.0.1 ]] || fail "1.0.1 was not installed after the wait"
}

scenario_killed_update_leaves_a_working_version() {
  make_run 1.0.0
  make_run 1.0.1
  sh "$work/1.0.0.run" --passive >/dev/null
  local round delay
  for round in $(seq 1 12); do
    delay=$(printf '0.%03d' $((RANDOM % 400)))
    setsid sh "$work/1.0.1.run" --passive --update >/dev/null 2>&1 &
    local pid=$!
    sleep "$delay"
    kill -KILL -- "-$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    rm -f "$work/started"
    "$launcher" round "$round" || fail "round $round (killed after ${delay}s): the launcher fails"
    case $(cat "$work/started") in
      "1.0.0|round|$round" | "1.0.1|round|$round") ;;
      *) fail "round $round (killed after ${delay}s): $(cat "$work/started")" ;;
    esac
    # Back to 1.0.0 for the next round, unless this round got nowhere.
    if [[ $(current) != 1.0.0 ]]; then sh "$work/1.0.0.run" --passive >/dev/null; fi
  done
  sh "$work/1.0.1.run" --passive --update >/dev/null
  [[ $(current) == 1.0.1 ]] || fail "a complete update after the killed ones did not install"
}

declare -F "scenario_$scenario" >/dev/null || fail "no scenario \"$scenario\""
"scenario_$scenario"
echo "passed: $scenario"
