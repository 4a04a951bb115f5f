#!/usr/bin/env bash
# t728k-flash.exe --all under wine on the simulated driver library: two adapters
# flashed, one refused, each shown with its result and kept in the run log, which
# t728k-report.exe then sums up. The programs write Windows line ends; compared
# without them.
#
#   flash-all.sh WINE_RUN FLASH_PROGRAM REPORT_PROGRAM
set -euo pipefail

wine_run=$1 flash=$2 report=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
without_cr() { tr -d '\r' <"$1"; }

# Three of the boot loader's 256-byte pages.
head -c 768 /dev/urandom >"$work/T728K_01.ccy"

cd "$work"
status=0
T728K_DRIVER=sim T728K_SIM_CLOCK=virtual \
T728K_SIM_DEVICES="Zelkoran PortLink:PL0001,Zelkoran WireBridge:WB0002:fault=wrong-identity,Zelkoran PortLink:PL0003" \
  "$wine_run" "$flash" --all --log runs.log -q >out 2>err || status=$?
[ "$status" -eq 1 ] || fail "exit status $status, not 1 (one adapter failed): $(cat err)"

mapfile -t lines < <(without_cr out)
[ "${#lines[@]}" -eq 4 ] || fail "$(cat out)"
[[ ${lines[0]} == "PL0001  Zelkoran PortLink    Memory Flashed"* ]] || fail "${lines[0]}"
[[ ${lines[1]} == "WB0002  Zelkoran WireBridge  failed: Error No Header"* ]] || fail "${lines[1]}"
[[ ${lines[2]} == "PL0003  Zelkoran PortLink    Memory Flashed"* ]] || fail "${lines[2]}"
[ "${lines[3]}" = "2 flashed, 1 failed" ] || fail "${lines[3]}"

# One JSON line per run, each a line of its own.
[ "$(without_cr runs.log | grep -c '"result":"flashed"')" -eq 2 ] || fail "runs.log: $(cat runs.log)"
[ "$(without_cr runs.log | grep -c '"result":"failed"')" -eq 1 ] || fail "runs.log: $(cat runs.log)"

status=0
"$wine_run" "$report" --log runs.log >report 2>err || status=$?
[ "$status" -eq 0 ] || fail "t728k-report exit status $status: $(cat err)"
without_cr report | grep -q . || fail "t728k-report printed nothing"
echo "flashed 2 of 3 and reported them under wine"
