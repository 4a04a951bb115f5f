#!/usr/bin/env bash
# t728k-flash.exe --watch --scan required under wine, scans from a pipe on standard
# input as a fixture's script sends them: a misread refused, the label bound to the
# next module plugged in, the end of the input said once while the station goes on.
#
#   watch-scans.sh WINE_RUN FLASH_PROGRAM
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

head -c 256 /dev/urandom >"$work/T728K_01.ccy"
cd "$work"
# The fixture's script has said all before the module comes: its scans wait for it.
printf 'box-label\r\nM-0001\r\n' | T728K_DRIVER=sim T728K_SIM_DEVICES="Zelkoran PortLink:PL0001:port=1-1:plug-at=3" \
  "$wine_run" "$flash" --watch --scan required --serial-pattern 'M-[0-9]{4}' --log runs.log >out 2>err &
pid=$!
for _ in $(seq 300); do
  [ -s runs.log ] && break
  kill -0 "$pid" 2>/dev/null || fail "ended: $(cat err out)"
  sleep 0.1
done
[ -s runs.log ] || fail "no run in 30 s: $(cat err out)"
sleep 0.5
kill -0 "$pid" 2>/dev/null || fail "the end of the input ended the station: $(cat err out)"
kill -INT "$pid"
status=0
wait "$pid" || status=$?
pid=
[ "$status" -eq 130 ] || fail "exit status $status, not 130: $(cat err out)"
err=$(tr -d '\r' <err)
grep -q ', scans required matching M-\[0-9\]{4} from standard input$' <<<"$err" || fail "first lines: $err"
grep -q 'scan "box-label" refused: it does not match the serial pattern' <<<"$err" || fail "no refusal: $err"
[ "$(grep -c 'standard input has ended' <<<"$err")" -eq 1 ] || fail "the end said not once: $err"
tr -d '\r' <runs.log | grep -q '"module":"M-0001","scan":"required","result":"flashed"' || fail "runs.log: $(cat runs.log)"
echo "scans on standard input under wine: a misread refused, the label recorded, the end said once"
