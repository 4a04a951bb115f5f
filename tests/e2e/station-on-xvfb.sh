#!/usr/bin/env bash
# The built t728k-station on a virtual X server with the simulated library preloaded,
# paced in real time: three ports, one module failing and one plugged in later; the
# runs recorded, the tiles painted green and red, and every adapter released before
# the exit with status 0 on Ctrl+Q. Bad
# input first: a missing image says so on standard error and exits 2, sending nothing.
#
#   station-on-xvfb.sh PROGRAM SIM_LIBRARY
#
# Exits 77 (skipped) only when no virtual X server can run here.
set -euo pipefail

program=$(realpath "$1") sim_library=$(realpath "$2")
scenario=station
source "$(dirname "$0")/window-on-xvfb.sh"
preload=$(ldd "$program" | awk '/libasan|libubsan/ { printf "%s ", $3 }')$sim_library

# ---- Bad input, without a display: a message and exit status 2 -----------------
status=0
(cd "$work" && env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM LD_PRELOAD="$preload" T728K_SIM_LOG="$work/bad.transcript" \
  "$program" >"$work/bad.out" 2>"$work/bad.err") || status=$?
[ "$status" -eq 2 ] || fail "a missing image: exit status $status, expected 2"
grep -q "T728K_01.ccy not found" "$work/bad.err" || fail "a missing image: stderr says \"$(cat "$work/bad.err")\""
! grep -q '^FT_Open' "$work/bad.transcript" 2>/dev/null || fail "a missing image: an adapter was opened"

start_x_server
write_image 4
# The third module comes a little later.
devices="Zelkoran PortLink:PL0001:port=1-1,Zelkoran WireBridge:WB0002:port=1-2:fault=wrong-identity"
devices+=",Zelkoran PortLink:PL0003:port=1-3:plug-at=2"
(cd "$work" && LD_PRELOAD=$preload T728K_SIM_CLOCK=realtime T728K_SIM_DEVICES=$devices \
  T728K_SIM_LOG="$work/transcript" exec "$program" --log "$work/runs.log" >"$work/program.log" 2>&1) &
program_pid=$!

find_window 'T728K station: T728K_01.ccy'

# ---- Three results, recorded with their ports -----------------------------------
for _ in $(seq 200); do
  [ "$(wc -l <"$work/runs.log" 2>/dev/null || echo 0)" -ge 3 ] && break
  sleep 0.1
done
[ "$(wc -l <"$work/runs.log")" -eq 3 ] || fail "runs recorded: $(cat "$work/runs.log")"
for expected in '"serial":"PL0001".*"result":"flashed"' '"serial":"WB0002".*"result":"failed"' '"serial":"PL0003".*"result":"flashed"'; do
  grep -q "$expected" "$work/runs.log" || fail "no record matches $expected: $(cat "$work/runs.log")"
done

# ---- Green and red tiles on the screen -----------------------------------------
sleep 0.5
eval "$(xdotool getwindowgeometry --shell "$window")"
count_fill() {
  import -window root -crop "${WIDTH}x${HEIGHT}+$X+$Y" -depth 8 txt:- | grep -c "$1" || true
}
green_pixels=$(count_fill "#1E8E3E") red_pixels=$(count_fill "#C62828")
[ "$green_pixels" -gt 1000 ] && [ "$red_pixels" -gt 1000 ] || fail "tile fills: $green_pixels pixels green, $red_pixels red"

# ---- Ctrl+Q with no run left: closed at once, every adapter released -----------
# No window manager here: the station gets the input focus itself, then Ctrl+Q.
xdotool windowfocus --sync "$window" key ctrl+q
for _ in $(seq 100); do
  kill -0 "$program_pid" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$program_pid" 2>/dev/null && fail "the station is still running 10 s after Ctrl+Q"
exit_status=0
wait "$program_pid" || exit_status=$?
program_pid=""
[ "$exit_status" -eq 0 ] || fail "exit status $exit_status: $(cat "$work/program.log")"
opened=$(grep -c '^FT_Open' "$work/transcript") closed=$(grep -c '^FT_Close' "$work/transcript")
[ "$opened" -eq "$closed" ] || fail "$opened adapters opened, $closed released"
echo "PASSED (station): 3 results recorded, green and red tiles, closed with every adapter released"
