#!/usr/bin/env bash
# t728k-station.exe --scan required under wine on a virtual X server, on the simulated
# driver library: three modules plugged wait on their tiles for their labels; a click
# on one makes the next scan its module's; labels typed with xdotool as a keyboard
# scanner types them (fast, ending in Return) while a tile has the focus, a misread
# among them refused by --serial-pattern and said on the bar, and one label from a
# serial scanner on COM8 (--scanner), a link in the wine prefix to a pseudo-terminal.
# No scan's Return starts the focused tile; each label names its module on its tile
# and in the run's record in --log. With a FOLDER, the screenshot of the window with
# scans is saved there as windows-station-scans.png.
#
#   station-scans-under-wine.sh WINE_RUN WINE_PREFIX PROGRAM PROBE [FOLDER]
set -euo pipefail

WINE_RUN=$(realpath "$1") WINE_PREFIX=$2 PROGRAM=$(realpath "$3") PROBE=$(realpath "$4")
folder=${5:+$(realpath "$5")}
source "$(dirname "$0")/station-on-wine.sh"
readonly scanner_link=$WINE_PREFIX/dosdevices/com8
trap 'rm -f "$scanner_link"; cleanup' EXIT

# The adapters opened: one for each run started.
opens() { grep -cE '^FT_Open(Ex)?\(' "$work/transcript" || true; }
# Types LABEL as a keyboard scanner does: a few milliseconds a key, then Return.
scan() { xdotool type --delay 4 "$1" && xdotool key Return; }
# The words on the tiles' buttons, "WORD|WORD" in port order.
tile_buttons() {
  local line words=()
  ask descendants
  while [ "$answer" != end ]; do
    [ "$(field class)" != Button ] || [ "$(field id)" != 1 ] || words+=("$(field text)")
    IFS= read -r -t 30 line <&"$probe_out"
    answer=${line%$'\r'}
  done
  (IFS='|' && echo "${words[*]}")
}

# The serial scanner: a pseudo-terminal linked as COM8 whose far end sends each line
# written to `scanner_in`, ended by CR as most scanners end a scan.
start_scanner() {
  mkfifo "$work/scanner.in"
  python3 -c '
import os, pty, sys, time, tty
master, line = pty.openpty()
tty.setraw(line)
print(os.ttyname(line), flush=True)
with open(sys.argv[1]) as labels:
    for label in labels:
        os.write(master, label.strip().encode() + b"\r")
time.sleep(3600)
' "$work/scanner.in" >"$work/scanner.out" 2>"$work/scanner.log" &
  helper_pids+=($!)
  for _ in $(seq 50); do
    [ -s "$work/scanner.out" ] && break
    sleep 0.1
  done
  [ -c "$(head -1 "$work/scanner.out")" ] || fail "the scanner named no pty: $(cat "$work/scanner.log")"
  ln -sfn "$(head -1 "$work/scanner.out")" "$scanner_link"
  exec {scanner_in}>"$work/scanner.in"
}
# Clicks the middle of the waiting tile of PORT, which then takes the next scan; waits
# for the tiles' buttons to read WORDS.
pick() {
  local x y w h
  read -r x y w h <<<"$(tile_rect "$1")"
  click_at $((x + w / 2)) $((y + h / 2))
  for _ in $(seq 100); do
    [ "$(tile_buttons)" != "$2" ] || return 0
    sleep 0.1
  done
  expect "the tiles' buttons" "$(tile_buttons)" "$2"
}

start_x_server
start_scanner
use_wine_desktop
start_probe
write_image 2

case_name="three modules wait for their labels"
devices="Zelkoran PortLink:PL0001:port=1-1,Zelkoran PortLink:PL0002:port=1-2,Zelkoran PortLink:PL0003:port=1-3"
start_program T728K_SIM_CLOCK=realtime T728K_SIM_LOG=transcript T728K_SIM_DEVICES="$devices" \
  -- --driver sim --log runs.log --scan required --serial-pattern 'M-[0-9]{4}' --scanner COM8
readonly waiting="waiting: scan the module's label"
wait_for_tiles "1-1 $waiting|1-2 $waiting|1-3 $waiting" 60
wait_for_text $scan_mode "scans required"
read_control $scan_field
[ "$control_shown" = 1 ] && [ -z "$control_text" ] || fail "the scan field: shown $control_shown, \"$control_text\""
expect "the tiles' buttons" "$(tile_buttons)" "Take next scan|Take next scan|Take next scan"

case_name="a waiting tile clicked takes the next scan"
pick 1-1 "Start|Take next scan|Take next scan"
scan M-0001
wait_for_tiles "1-1 M-0001 flashed|1-2 $waiting|1-3 $waiting" 60
expect "adapters opened" "$(opens)" 1

case_name="a label from the serial scanner"
pick 1-3 "Start|Take next scan|Start"
echo M-0003 >&"$scanner_in"
wait_for_tiles "1-1 M-0001 flashed|1-2 $waiting|1-3 M-0003 flashed" 60
expect "adapters opened" "$(opens)" 2

case_name="a misread, the flashed tile focused"
scan BOX-7
wait_for_text $scan_note "*BOX-7*does not match the serial pattern M-\[0-9\]{4}*"
read_control $scan_field
expect "the scan field" "$control_text" ""
expect "adapters opened" "$(opens)" 2
if [ -n "$folder" ]; then
  screenshot
  import -window root -crop "${client_w}x${client_h}+${client_x}+${client_y}" +repage "$folder/windows-station-scans.png"
fi

case_name="the next label, the flashed tile still focused"
scan M-0002
wait_for_tiles "1-1 M-0001 flashed|1-2 M-0002 flashed|1-3 M-0003 flashed" 60
expect "adapters opened" "$(opens)" 3
read_control $scan_note
expect "the refusal shown" "$control_shown" 0

case_name="Ctrl+Q"
xdotool key ctrl+q
expect_exit_zero

case_name="the runs in the log"
expect "runs recorded" "$(wc -l <"$work/runs.log")" 3
for expected in '"serial":"PL0001".*"module":"M-0001","scan":"required"' \
  '"serial":"PL0002".*"module":"M-0002","scan":"required"' '"serial":"PL0003".*"module":"M-0003","scan":"required"'; do
  grep -q "$expected" "$work/runs.log" || fail "no record matches $expected: $(cat "$work/runs.log")"
done
echo "PASSED: t728k-station.exe --scan required under wine"
