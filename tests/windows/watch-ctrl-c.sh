#!/usr/bin/env bash
# t728k-flash.exe --watch under wine, interrupted while it flashes two simulated
# adapters in real time: SIGINT reaches it as Ctrl+C, and it must stop both runs,
# keep a "cancelled" record of each and exit 130.
#
#   watch-ctrl-c.sh WINE_RUN FLASH_PROGRAM
set -euo pipefail

wine_run=$1 flash=$2
work=$(mktemp -d)
pid=
cleanup() {
  [ -z "$pid" ] || kill -KILL "$pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# 64 pages: at 19200 baud a run takes far longer than the test waits.
head -c $((64 * 256)) /dev/urandom >"$work/T728K_01.ccy"
cd "$work"
T728K_DRIVER=sim T728K_SIM_DEVICES="Zelkoran PortLink:PL0001,Zelkoran PortLink:PL0002" \
  "$wine_run" "$flash" --watch T728K_01.ccy --log runs.log >out 2>err &
pid=$!
# Under way once it waits for adapters (its first lines, on standard error) and a moment passed.
for _ in $(seq 300); do
  grep -q "waiting for adapters" err && break
  kill -0 "$pid" 2>/dev/null || fail "ended at start: $(cat err out)"
  sleep 0.1
done
grep -q "waiting for adapters" err || fail "said nothing in 30 s: $(cat err out)"
sleep 2
kill -INT "$pid"
status=0
for _ in $(seq 300); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
! kill -0 "$pid" 2>/dev/null || fail "still running 30 s after Ctrl+C: $(cat err out)"
wait "$pid" || status=$?
pid=
[ "$status" -eq 130 ] || fail "exit status $status, not 130: $(cat err out)"
[ "$(tr -d '\r' <runs.log | grep -c '"result":"cancelled"')" -eq 2 ] || fail "runs.log: $(cat runs.log)"
echo "Ctrl+C under wine stopped both runs, kept their records, exit status 130"
