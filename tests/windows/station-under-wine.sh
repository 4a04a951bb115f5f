#!/usr/bin/env bash
# t728k-station.exe under wine on a virtual X server, on the simulated driver library:
# --help on standard output; without an image (a box, exit status 2, no adapter opened); then with modules plugged
# over time: auto start turned off before they come, so that their tiles wait; one
# started by its Start button, one by Return on its tile, one by Start, one later by
# Start all; a flashed, a failed and a waiting tile side by side; a notice (the image
# changed on disk); Ctrl+Q. Read back through the Win32 API (window-probe.exe: each
# tile's window text, the totals, the notices), from screenshots (the tiles' colours)
# and from the runs in its --log. With a FOLDER, the screenshot of the tiles is saved
# there as windows-station.png.
#
#   station-under-wine.sh WINE_RUN WINE_PREFIX PROGRAM PROBE [FOLDER]
set -euo pipefail

WINE_RUN=$(realpath "$1") WINE_PREFIX=$2 PROGRAM=$(realpath "$3") PROBE=$(realpath "$4")
folder=${5:+$(realpath "$5")}
source "$(dirname "$0")/station-on-wine.sh"
readonly green=30,142,62 red=198,40,40 neutral=216,216,216

start_x_server
use_wine_desktop
start_probe

case_name="--help"
"$WINE_RUN" "$PROGRAM" --help >"$work/help.txt" 2>"$work/help.err" || fail "--help: exit status $?: $(cat "$work/help.err")"
for option in --ports --line --unreleased --offline-for --db --log --driver --scan --serial-pattern --scanner; do
  grep -q -- "$option" "$work/help.txt" || fail "--help names no $option: $(cat "$work/help.txt")"
done

case_name="no image"
(cd "$work" && exec env T728K_SIM_LOG=transcript "$WINE_RUN" "$PROGRAM" --driver sim >"$work/program.log" 2>&1) &
program_pid=$!
ask "window 60 t728k-station"
[ "$answer" != none ] || fail "no box \"t728k-station\" within 60 s: $(cat "$work/program.log")"
ask "box 0"
[[ $(field text) == *"T728K_01.ccy not found"* ]] && [ "$(field icon)" = 1 ] || fail "the box: $answer"
IFS=, read -r ok_x ok_y <<<"$(field ok)"
xdotool mousemove "$ok_x" "$ok_y" click 1
exit_status=0
wait "$program_pid" || exit_status=$?
program_pid=""
expect "exit status" "$exit_status" 2
grep -q "T728K_01.ccy not found" "$work/program.log" || fail "standard error: $(cat "$work/program.log")"
! grep -q '^FT_Open' "$work/transcript" 2>/dev/null || fail "an adapter was opened"

write_image 2
devices="Zelkoran PortLink:PL0001:port=1-1:plug-at=20,Zelkoran PortLink:PL0002:port=1-2:fault=wrong-identity:plug-at=20"
devices+=",Zelkoran PortLink:PL0003:port=1-3:plug-at=20,Zelkoran PortLink:PL0004:port=1-4:plug-at=22"

case_name="auto start off, then modules plugged"
start_program T728K_SIM_CLOCK=realtime T728K_SIM_DEVICES="$devices" -- --driver sim --log runs.log
click_control $auto_start
wait_for_tiles "1-1 waiting|1-2 waiting|1-3 waiting" 45

case_name="started by Start, by Return, by Start"
# Start is at the tile's top right, a third of a unit (an eighth of its height) in.
start_on() {
  local x y w h unit
  read -r x y w h <<<"$(tile_rect "$1")"
  unit=$((h / 8))
  click_at $((x + w - unit / 3 - unit * 2)) $((y + unit / 3 + unit * 3 / 4))
}
start_on 1-1
start_by_return 1-2
start_on 1-3
wait_for_tiles "1-1 flashed|1-2 failed: Error No Header · No Answer 1|1-3 flashed|1-4 waiting" 60
ask "text $totals"
expect "the totals" "$(field value)" "2 flashed, 1 failed, yield 66.7 %"

case_name="the tiles' colours"
# Each tile's fill a unit (an eighth of its height) in from the middle of its right
# edge: clear of its texts and of the focus's frame.
for _ in $(seq 20); do
  screenshot
  for port in 1-1 1-2 1-3 1-4; do
    read -r x y w h <<<"$(tile_rect $port)"
    colours+=("$(colours_at "$((x + w - h / 8)),$((y + h / 2))")")
  done
  [ "${colours[*]: -4}" != "$green $red $green $neutral" ] || break
  sleep 0.1
done
expect "the fills of 1-1 1-2 1-3 1-4" "${colours[*]: -4}" "$green $red $green $neutral"
if [ -n "$folder" ]; then
  # The three states side by side: the tiles of 1-2, 1-3 and 1-4 and the bar above them.
  import -window root -crop "${client_w}x${client_h}+${client_x}+${client_y}" +repage "$folder/windows-station.png"
fi

case_name="Start all"
click_control $start_all
wait_for_tiles "1-1 flashed|1-2 failed: Error No Header · No Answer 1|1-3 flashed|1-4 flashed" 60

case_name="a notice"
write_image 3
for _ in $(seq 100); do
  ask "text $notices"
  [[ $(field value) != "T728K_01.ccy changed on disk"* ]] || break
  sleep 0.1
done
[[ $(field value) == "T728K_01.ccy changed on disk"* ]] || fail "the notices read \"$(field value)\""

case_name="Ctrl+Q"
xdotool key ctrl+q
expect_exit_zero

case_name="the runs in the log"
expect "runs recorded" "$(wc -l <"$work/runs.log")" 4
for expected in '"serial":"PL0001".*"result":"flashed"' '"serial":"PL0002".*"result":"failed"' \
  '"serial":"PL0003".*"result":"flashed"' '"serial":"PL0004".*"result":"flashed"'; do
  grep -q "$expected" "$work/runs.log" || fail "no record matches $expected: $(cat "$work/runs.log")"
done
echo "PASSED: t728k-station.exe under wine"
