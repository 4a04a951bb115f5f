#!/usr/bin/env bash
# The window program with a driver library it cannot use, chosen by its one
# argument or by T728K_DRIVER: the reason on standard error and exit status 2,
# before any window (there is no display to open one on), never a crash.
#
#   window-refuses-driver.sh PROGRAM NINE_FUNCTIONS_LIBRARY
set -euo pipefail

program=$1 nine=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAILED: $*" >&2; exit 1; }

# How the program is started | what standard error must hold.
cases=(
  "--driver=$work/none.so|t728k-upl: no driver \"$work/none.so\": the drivers are serial, sim, d2xx, or a library's path"
  "--driver $nine|t728k-upl: $nine: not a driver library: it lacks FT_Read"
  "--driver|t728k-upl: --driver needs a library: serial, sim, d2xx or a library's path"
  "T728K_DRIVER=$nine|t728k-upl: $nine: not a driver library: it lacks FT_Read"
)
for row in "${cases[@]}"; do
  started=${row%%|*} expected=${row#*|}
  status=0
  if [[ $started == T728K_DRIVER=* ]]; then
    env -u DISPLAY -u WAYLAND_DISPLAY "$started" "$program" >"$work/out" 2>"$work/err" || status=$?
  else
    # shellcheck disable=SC2086  # the option and its value as two arguments where given so
    env -u DISPLAY -u WAYLAND_DISPLAY -u T728K_DRIVER "$program" $started >"$work/out" 2>"$work/err" || status=$?
  fi
  [ "$status" -eq 2 ] || fail "$started: exit status $status, not 2: $(cat "$work/err")"
  [ "$(cat "$work/err")" = "$expected" ] || fail "$started: standard error \"$(cat "$work/err")\", expected \"$expected\""
done
echo "PASSED: ${#cases[@]} unusable drivers refused with their reasons, exit status 2"
