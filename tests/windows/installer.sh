#!/usr/bin/env bash
# The setup program under wine, in a wine prefix of its own: made by CPack from
# this build tree, installed silently into a chosen folder, the installed
# t728k-flash.exe run there on the simulated driver library and on its default
# one, the installed station following its line's release in a throwaway PostgreSQL
# 15 cluster on the Linux side and storing its runs there, the window's shortcuts and
# sample checked, then uninstalled silently, which must leave neither a file nor the
# folder behind, and the user's images alone.
#
#   installer.sh WINE_RUN BUILD_DIR POSTGRES_BIN
set -euo pipefail

wine_run=$1 build=$2
export POSTGRES_BIN=$3
# shellcheck source=tests/windows/postgres.sh
. "$(dirname "$0")/postgres.sh"
work=$(mktemp -d)
export T728K_WINEPREFIX=$work/prefix
# A new prefix links the user's Documents to the home folder: one of the test's own.
export HOME=$work/home
mkdir "$HOME"
station_pid=
trap '[ -z "$station_pid" ] || kill -KILL "$station_pid" 2>/dev/null; cluster_remove
  WINEPREFIX=$T728K_WINEPREFIX wineserver -k 2>/dev/null || true; rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
# NSIS setup programs and uninstallers hand over to processes of their own; done when they all ended.
wait_for_wine() { WINEPREFIX=$T728K_WINEPREFIX wineserver --wait; }

cpack -G NSIS -B "$work/package" --config "$build/CPackConfig.cmake" >"$work/cpack.log" 2>&1 ||
  fail "cpack: $(cat "$work/cpack.log")"
setup=$(ls "$work"/package/t728k-upl-*-win64.exe)

# NSIS takes /D= unquoted, so a folder without spaces: wine quotes an argument with one.
"$wine_run" "$setup" /S '/D=C:\t728k-test' || fail "the setup program failed"
wait_for_wine
folder="$T728K_WINEPREFIX/drive_c/t728k-test"
for file in t728k-upl.exe t728k-station.exe t728k-flash.exe t728k-report.exe t728k-release.exe usbdriver_sim.dll copyright.txt Uninstall.exe \
  try-without-hardware.cmd sample/T728K_01.ccy; do
  [ -f "$folder/$file" ] || fail "not installed: $file (installed: $(ls "$folder" 2>&1))"
done

head -c 512 /dev/urandom >"$work/T728K_01.ccy"
status=0
(cd "$work" && T728K_DRIVER=sim T728K_SIM_CLOCK=virtual T728K_SIM_DEVICES="Zelkoran PortLink:PL0001" \
  "$wine_run" 'C:\t728k-test\t728k-flash.exe' --all --log runs.log -q >"$work/out" 2>"$work/err") || status=$?
[ "$status" -eq 0 ] || fail "the installed t728k-flash.exe: exit status $status: $(cat "$work/err")"
grep -q '^PL0001  Zelkoran PortLink  Memory Flashed' "$work/out" || fail "$(cat "$work/out")"

# A new user's first command on a PC without FTDI's driver: the default falls back
# to the installed usbdriver_serial.dll, whose own imports come from the system
# folder. Wine describes no USB serial ports, so the listing is empty.
vendor=$(find "$T728K_WINEPREFIX" -iname ftd2xx.dll)
[ -z "$vendor" ] || fail "the prefix has the vendor's driver: $vendor"
status=0
(cd "$work" && env -u T728K_DRIVER -u T728K_PORTS \
  "$wine_run" 'C:\t728k-test\t728k-flash.exe' --list >"$work/out" 2>"$work/err") || status=$?
[ "$status" -eq 3 ] || fail "t728k-flash.exe --list on the default driver: exit status $status, not 3: $(cat "$work/err")"
grep -qF 'driver: serial (C:\t728k-test\usbdriver_serial.dll)' "$work/err" || fail "$(cat "$work/err")"
grep -q 'no adapter is attached' "$work/err" || fail "$(cat "$work/err")"

# The installed station on its line: a module flashed with the line's release, the
# next one with the release made while it runs, both runs stored in the database.
cluster_init
cluster_start
export PGPASSWORD=$cluster_password
conninfo=$(cluster_conninfo t728k)
installed() { (cd "$work" && "$wine_run" "C:\\t728k-test\\$1" --db "$conninfo" "${@:2}"); }
installed t728k-release.exe init >"$work/out" 2>"$work/err" || fail "t728k-release.exe init: $(cat "$work/err")"
head -c 768 /dev/urandom >"$work/pilot.ccy"
head -c 512 /dev/urandom >"$work/fix.ccy"
pilot=$(sha256sum "$work/pilot.ccy" | cut -c1-64) fix=$(sha256sum "$work/fix.ccy" | cut -c1-64)
installed t728k-release.exe add --line 3 pilot.ccy >"$work/out" 2>"$work/err" || fail "add: $(cat "$work/err")"
(cd "$work" && T728K_DRIVER=sim T728K_SIM_DEVICES="Zelkoran PortLink:PL0001,Zelkoran PortLink:PL0002:plug-at=20" \
  exec "$wine_run" 'C:\t728k-test\t728k-flash.exe' --watch --line 3 --db "$conninfo" -q --log line.log \
  >"$work/station.out" 2>"$work/station.err") &
station_pid=$!
runs_stored() { [ "$(cluster_sql 'SELECT count(*) FROM runs')" -ge "$1" ]; }
wait_for() { for _ in $(seq 600); do "$@" && return 0; sleep 0.1; done; return 1; }
wait_for runs_stored 1 || fail "the installed station stored no run: $(cat "$work/station.err")"
installed t728k-release.exe add --line 3 fix.ccy >"$work/out" 2>"$work/err" || fail "add: $(cat "$work/err")"
wait_for grep -q "line 3: now fix.ccy ${fix:0:8}" "$work/station.err" || fail "the installed station never heard of fix.ccy"
wait_for runs_stored 2 || fail "the installed station stored no second run: $(cat "$work/station.err")"
kill -INT "$station_pid"
status=0
wait "$station_pid" || status=$?
station_pid=
[ "$status" -eq 130 ] || fail "the installed station: exit status $status after Ctrl+C, not 130: $(cat "$work/station.err")"
[ "$(cluster_sql "SELECT string_agg(adapter_serial || ' ' || release || ' ' || result, ',' ORDER BY adapter_serial) FROM runs")" = \
  "PL0001 $pilot flashed,PL0002 $fix flashed" ] || fail "stored: $(cluster_sql 'SELECT adapter_serial, release, result FROM runs')"
cluster_remove

# The sample: 16 pages and a short last part, flashed on the simulated adapter.
size=$(stat -c %s "$folder/sample/T728K_01.ccy")
((size > 16 * 256 && size < 17 * 256)) || fail "the sample image has $size bytes, not 16 pages and a part"
(cd "$folder/sample" && T728K_SIM_CLOCK=virtual "$wine_run" 'C:\t728k-test\t728k-flash.exe' --driver sim --all -q \
  >"$work/out" 2>"$work/err") || fail "the sample on the simulated adapter: $(cat "$work/err")"
grep -q 'Memory Flashed' "$work/out" || fail "the sample on the simulated adapter: $(cat "$work/out")"

# The Start menu's shortcuts: the window in the user's Documents\T728K, and on the
# simulated adapter in the sample's folder. A link keeps its texts in UTF-16.
documents=$(find -L "$T728K_WINEPREFIX/drive_c/users" -maxdepth 3 -path '*/Documents/T728K' -type d)
[ -n "$documents" ] || fail "no Documents\T728K for the user"
link_of() { find "$T728K_WINEPREFIX/drive_c" -path '*/Start Menu/*' -name "$1.lnk"; }
uploader=$(link_of 'T728K Uploader')
no_hardware=$(link_of 'T728K Uploader (no hardware)')
station=$(link_of 'T728K Station')
[ -n "$uploader" ] && [ -n "$no_hardware" ] && [ -n "$station" ] || fail "shortcuts: $(find "$T728K_WINEPREFIX/drive_c" -name '*.lnk')"
texts() { strings -e l "$1"; strings -e S "$1"; }
uploader_texts=$(texts "$uploader") no_hardware_texts=$(texts "$no_hardware")
grep -qi 'Documents\\T728K$' <<<"$uploader_texts" || fail "T728K Uploader starts elsewhere: $uploader_texts"
station_texts=$(texts "$station")
grep -qi 't728k-test\\t728k-station.exe$' <<<"$station_texts" || fail "T728K Station starts another program: $station_texts"
grep -qi 'Documents\\T728K$' <<<"$station_texts" || fail "T728K Station starts elsewhere: $station_texts"
grep -qx -- '--driver sim' <<<"$no_hardware_texts" || fail "no --driver sim: $no_hardware_texts"
grep -qi 't728k-test\\sample$' <<<"$no_hardware_texts" || fail "not in the sample's folder: $no_hardware_texts"
echo "an image of the user's own" >"$documents/T728K_01.ccy"

"$wine_run" 'C:\t728k-test\Uninstall.exe' /S || fail "the uninstaller failed"
wait_for_wine
[ ! -e "$folder" ] || fail "left behind: $(find "$folder")"
[ -z "$(link_of 'T728K *')" ] || fail "shortcuts left behind: $(link_of 'T728K *')"
[ -f "$documents/T728K_01.ccy" ] || fail "the uninstaller removed the user's image"
echo "installed, ran and uninstalled without a trace under wine, the user's images kept"
