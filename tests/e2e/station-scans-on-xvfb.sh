#!/usr/bin/env bash
# The built t728k-station --scan optional on a virtual X server, the simulated library
# preloaded and paced in real time: a label typed as a keyboard scanner types it (fast,
# ending in Return) while a flashed module's tile has the focus. The scan's Return must
# not start that tile again; the tile's own Return, the field empty, does; the scan names
# the next module plugged in.
#
#   station-scans-on-xvfb.sh PROGRAM SIM_LIBRARY
#
# Exits 77 (skipped) only when no virtual X server can run here.
set -euo pipefail

program=$(realpath "$1") sim_library=$(realpath "$2")
scenario=station-scans
source "$(dirname "$0")/window-on-xvfb.sh"
preload=$(ldd "$program" | awk '/libasan|libubsan/ { printf "%s ", $3 }')$sim_library

opens() { grep -c '^FT_Open' "$work/transcript" || true; }
records() { wc -l <"$work/runs.log" 2>/dev/null || echo 0; }
records_at_least() { [ "$(records)" -ge "$1" ]; }
wait_until() {  # wait_until DESCRIPTION TEST...
  local what=$1
  shift
  for _ in $(seq 200); do
    "$@" && return
    sleep 0.1
  done
  fail "$what: $(cat "$work/runs.log" 2>/dev/null)"
}

start_x_server
write_image 2
devices="Zelkoran PortLink:PL0001:port=1-1,Zelkoran PortLink:PL0002:port=1-2:plug-at=12"
(cd "$work" && LD_PRELOAD=$preload T728K_SIM_CLOCK=realtime T728K_SIM_DEVICES=$devices \
  T728K_SIM_LOG="$work/transcript" exec "$program" --scan optional --log "$work/runs.log" >"$work/program.log" 2>&1) &
program_pid=$!
find_window 'T728K station: T728K_01.ccy'
wait_until "the first module flashed" records_at_least 1

# The first tile, under the top bar: clicked, it has the focus (and the pointer, the keyboard).
click "100 300"
sleep 0.3
xdotool type --delay 4 "M-0002"
xdotool key Return
sleep 1.5
[ "$(opens)" -eq 1 ] || fail "the scan's Return started the focused tile: $(opens) opens"
xdotool key Return
wait_until "the tile's own Return started it again" records_at_least 2
wait_until "the next module flashed" records_at_least 3
grep -q '"serial":"PL0002".*"module":"M-0002","scan":"optional"' "$work/runs.log" ||
  fail "the scan did not name the next module: $(cat "$work/runs.log")"
[ "$(grep -c '"module":"M-0002"' "$work/runs.log")" -eq 1 ] || fail "the scan named more than one run: $(cat "$work/runs.log")"

xdotool key ctrl+q
for _ in $(seq 100); do
  kill -0 "$program_pid" 2>/dev/null || break
  sleep 0.1
done
exit_status=0
wait "$program_pid" || exit_status=$?
program_pid=""
[ "$exit_status" -eq 0 ] || fail "exit status $exit_status: $(cat "$work/program.log")"
echo "PASSED (station-scans): a typed scan kept from the focused tile and bound to the next module"
