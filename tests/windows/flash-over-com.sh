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

[ -d "$prefix/dosdevices" ] || fail "no wine prefix at $prefix"
# Three whole pages and a short last part, which is never sent.
readonly page_size=256 pages=3
head -c $((pages * page_size + 100)) /dev/urandom >"$work/T728K_01.ccy"

"$far_end" --stored "$work/stored" >"$work/far-end.out" 2>"$work/far-end.log" &
far_end_pid=$!
for _ in $(seq 50); do
  [ -s "$work/far-end.out" ] && break
  sleep 0.1
done
pty=$(head -1 "$work/far-end.out")
[ -c "$pty" ] || fail "the far end named no pty: $(cat "$work/far-end.log")"
ln -sfn "$pty" "$link"

status=0
(cd "$work" && T728K_DRIVER=serial T728K_PORTS="COM6=Zelkoran PortLink=PL0001" \
  "$wine_run" "$flash" --device 0 T728K_01.ccy >"$work/out" 2>"$work/err") || status=$?
[ "$status" -eq 0 ] || fail "exit status $status: $(cat "$work/err" "$work/out")"
tr -d '\r' <"$work/out" | grep -q "Memory Flashed" || fail "$(cat "$work/out")"

kill -TERM "$far_end_pid"
far_end_status=0
wait "$far_end_pid" || far_end_status=$?
far_end_pid=
[ "$far_end_status" -eq 0 ] || fail "the far end ended with status $far_end_status: $(cat "$work/far-end.log")"
head -c $((pages * page_size)) "$work/T728K_01.ccy" >"$work/expected"
cmp "$work/expected" "$work/stored" ||
  fail "the far end stored $(stat -c %s "$work/stored") bytes, not the $((pages * page_size)) of the whole pages"
echo "flashed $((pages * page_size)) bytes over COM6 under wine, byte for byte"
