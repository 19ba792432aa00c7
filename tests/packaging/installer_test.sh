#!/usr/bin/env bash
# The self-extracting installer on its own, with a small stand-in program (a script that records how
# it was started): per-user install, update beside the old version, the files a desktop reads,
# uninstall, a missing system library, the wait for a running program's lock, SIGKILL at random
# points of an update, homes with odd characters, leftover links, two installers at once, failed
# updates that must bring the old version back, a noexec home and a system-wide install (root).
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
# With BULK set, the stand-in carries that many KiB of ballast, so that unpacking takes a while.
make_run() {
  local version=$1
  shift
  mkdir -p "$work/programs"
  cat >"$work/programs/$version" <<PROGRAM
#!/bin/sh
{ printf '%s' "$version"; for a in "\$@"; do printf '|%s' "\$a"; done; echo; } >>"$work/started"
exit 0
PROGRAM
  if [[ -n ${BULK:-} ]]; then head -c "$((BULK * 1024))" /dev/urandom | base64 >>"$work/programs/$version"; fi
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
  local left
  left=$(cd "$lib_root" && ls -A | grep -v -x -e 1.0.0 -e 1.0.1 -e current -e .install.lock || true)
  [[ -z $left ]] || fail "the killed installs left: $left"
}

# Homes whose path the desktop entry and the shell must carry as they are: the entry validates and,
# started the way a desktop starts it, runs the launcher. A line break is refused before anything
# is made.
scenario_odd_homes() {
  make_run 1.0.0
  local name
  for name in "with space" "a&b" "p|q" "100%" 'back\slash' 'quote"d' 'do$llar'; do
    export HOME="$work/$name" XDG_DATA_HOME="$work/$name/.local/share"
    mkdir -p "$HOME"
    sh "$work/1.0.0.run" --passive >"$work/out" 2>&1 || fail "home \"$name\": $(cat "$work/out")"
    local entry=$XDG_DATA_HOME/applications/com.dorvex.shell.desktop
    desktop-file-validate "$entry" || fail "home \"$name\": the desktop entry does not validate"
    rm -f "$work/started"
    # gio reads a "%" in the entry's own file name as an escape: it starts a copy of plain name.
    cp "$entry" "$work/entry.desktop"
    gio launch "$work/entry.desktop" >/dev/null 2>&1 || fail "home \"$name\": the desktop entry cannot be started"
    wait_for 10 "the program from home \"$name\"" started_with "1.0.0"
  done
  export HOME="$work/line
break" XDG_DATA_HOME="$work/line
break/.local/share"
  mkdir -p "$HOME"
  local status=0
  sh "$work/1.0.0.run" --passive >"$work/out" 2>&1 || status=$?
  ((status != 0)) && grep -q "line break" "$work/out" || fail "a home with a line break was not refused"
  [[ -z $(ls -A "$HOME") ]] || fail "a refused home got: $(ls -A "$HOME")"
}

# A link left by an install killed before its switch: one to nothing, and one to a version folder.
scenario_leftover_links() {
  make_run 1.0.0
  make_run 1.0.1
  make_run 1.0.2
  sh "$work/1.0.0.run" --passive >/dev/null
  ln -s nowhere "$lib_root/.current.new"
  sh "$work/1.0.1.run" --passive >"$work/out" 2>&1 || fail "a dangling leftover link fails the install: $(cat "$work/out")"
  [[ $(current) == 1.0.1 ]] || fail "after a dangling leftover link current is $(current)"
  ln -s 1.0.0 "$lib_root/.current.new"
  sh "$work/1.0.2.run" --passive >"$work/out" 2>&1 || fail "a followed leftover link fails the install: $(cat "$work/out")"
  rm -f "$work/started"
  "$launcher" after
  [[ $(current) == 1.0.2 ]] && started_with "1.0.2|after" ||
    fail "the installer reported 1.0.2 but current is $(current) and the launcher started $(cat "$work/started")"
  [[ ! -e $lib_root/.current.new && ! -L $lib_root/.current.new ]] || fail "the leftover link stays"
}

# Three installers at once: each waits for the one before, none removes another's files.
scenario_two_installers_at_once() {
  BULK=8192 make_run 1.0.1
  BULK=8192 make_run 1.0.2
  sh "$work/1.0.1.run" --passive >/dev/null
  local pids=() version status=0
  for version in 1.0.1 1.0.2 1.0.1; do
    sh "$work/$version.run" --passive >"$work/out-$version-${#pids[@]}" 2>&1 &
    pids+=($!)
  done
  for pid in "${pids[@]}"; do wait "$pid" || status=$?; done
  ((status == 0)) || fail "an installer failed beside another: $(cat "$work"/out-*)"
  rm -f "$work/started"
  "$launcher" && [[ -f $work/started ]] || fail "no working launcher after installs at once"
  [[ -z $(cd "$lib_root" && ls -A | grep -e '^\.staging' -e '^\.current-' || true) ]] || fail "leftovers: $(ls -A "$lib_root")"
}

# An update whose installer fails after the program has ended: the old version is started again with
# the program's arguments, and the private folder the updater made goes.
scenario_failed_update_starts_the_old_version() {
  make_run 1.0.0
  sh "$work/1.0.0.run" --passive >/dev/null
  make_run 1.0.1 --need libdorvex-absent.so.7=libdorvex-absent7
  cp "$work/1.0.1.run" "$work/absent.run"
  make_run 1.0.1
  cp "$work/1.0.1.run" "$work/damaged.run"
  printf 'x' | dd of="$work/damaged.run" bs=1 seek=$(($(stat -c %s "$work/damaged.run") - 40)) conv=notrunc 2>/dev/null
  local kind private status
  for kind in absent damaged; do
    private=$(mktemp -d "$work/dorvex-update-XXXXXX")
    cp "$work/$kind.run" "$private/setup.run"
    rm -f "$work/started"
    status=0
    sh "$private/setup.run" --passive --update --restart --args "one arg" >"$work/out" 2>&1 || status=$?
    ((status != 0)) || fail "$kind: the failed installer reported success"
    wait_for 10 "$kind: the old version to start again" started_with "1.0.0|one arg"
    [[ $(current) == 1.0.0 && ! -e $private ]] || fail "$kind: current $(current), private folder: $(ls -A "$private" 2>&1)"
  done
}

# A home mounted noexec: the check and the install say why and leave no program behind (root only:
# the mount needs a namespace of its own).
scenario_noexec_home() {
  if [[ $(id -u) -ne 0 ]] || ! unshare --mount true 2>/dev/null; then
    echo "skipped: a noexec mount needs root and mount namespaces"
    exit 77
  fi
  make_run 1.0.0
  unshare --mount --propagation private bash -c '
    mount -t tmpfs -o noexec,nosuid,nodev,size=64m tmpfs "$HOME" || exit 3
    status=0
    sh "$1" --check >"$2/out-check" 2>&1 && exit 4
    sh "$1" --passive >"$2/out-install" 2>&1 && exit 5
    [ -e "$HOME/.local/bin/dorvex" ] && exit 6
    exit 0' noexec "$work/1.0.0.run" "$work" || fail "noexec home: step $? ($(cat "$work"/out-* 2>/dev/null))"
  grep -q noexec "$work/out-check" "$work/out-install" || fail "the noexec home was not named as the cause"
}

# A system-wide install as root under umask 002 with a tar of the caller's first on PATH: the
# installer's own PATH and umask decide, every folder is 755, and the marker says "system" (root
# only; /opt and /usr/local are fresh folders of a mount namespace).
scenario_system_install_modes() {
  if [[ $(id -u) -ne 0 ]] || ! unshare --mount true 2>/dev/null; then
    echo "skipped: a system-wide install needs root and mount namespaces"
    exit 77
  fi
  make_run 1.0.0
  mkdir -p "$work/evil"
  printf '#!/bin/sh\ntouch %q/evil-ran\nexit 1\n' "$work" >"$work/evil/tar"
  chmod 755 "$work/evil/tar"
  unshare --mount --propagation private bash -c '
    mount -t tmpfs tmpfs /opt && mount -t tmpfs tmpfs /usr/local || exit 3
    umask 002
    PATH=$2/evil:$PATH sh "$1" --system --passive >"$2/out" 2>&1 || exit 4
    [ "$(cat /opt/dorvex/current/bin/install-kind)" = system ] || exit 5
    find /opt/dorvex /usr/local/share -perm /022 ! -type l >"$2/writable"
    [ -s "$2/writable" ] && exit 6
    exit 0' system "$work/1.0.0.run" "$work" || fail "system install: step $? ($(cat "$work/out" "$work/writable" 2>/dev/null))"
  [[ ! -e $work/evil-ran ]] || fail "the caller's PATH chose the installer's tar"
  [[ $(cat "$lib_root/../../../.local/lib/dorvex/current/bin/install-kind" 2>/dev/null || echo none) == none ]] ||
    fail "a system install wrote into the home"
}

declare -F "scenario_$scenario" >/dev/null || fail "no scenario \"$scenario\""
"scenario_$scenario"
echo "passed: $scenario"
