#!/usr/bin/env bash
# t728k-flash.exe --device through the COM-port driver library under wine: COM6 is
# a link in the wine prefix to a pseudo-terminal whose far end plays the boot loader
# (the Linux build's pty-boot-loader). SetupAPI describes no adapters under wine, so
# the port is named in T728K_PORTS. The far end must store exactly the image's
# whole pages.
#
#   flash-over-com.sh WINE_RUN WINE_PREFIX FLASH_PROGRAM PTY_BOOT_LOADER
set -euo pipefail

wine_run=$1 prefix=$2 flash=$3 far_end=$4
work=$(mktemp -d)
link=$prefix/dosdevices/com6
far_end_pid=
cleanup() {
  [ -z "$far_end_pid" ] || kill "$far_end_pid" 2>/dev/null || true
  rm -f "$link"
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
source "$(dirname "$0")/far-end.sh"

[ -d "$prefix/dosdevices" ] || fail "no wine prefix at $prefix"
# Three whole pages and a short last part, which is never sent.
readonly page_size=256 pages=3
head -c $((pages * page_size + 100)) /dev/urandom >"$work/T728K_01.ccy"

start_far_end "$far_end" "$link"

status=0
(cd "$work" && T728K_DRIVER=serial T728K_PORTS="COM6=Zelkoran PortLink=PL0001" \
  "$wine_run" "$flash" --device 0 T728K_01.ccy >"$work/out" 2>"$work/err") || status=$?
[ "$status" -eq 0 ] || fail "exit status $status: $(cat "$work/err" "$work/out")"
tr -d '\r' <"$work/out" | grep -q "Memory Flashed" || fail "$(cat "$work/out")"

expect_far_end_stored $((pages * page_size))
echo "flashed $((pages * page_size)) bytes over COM6 under wine, byte for byte"
