#!/usr/bin/env bash
# t728k-station.exe --scan required under wine on a virtual X server, on the simulated
# driver library: two modules plugged wait on their tiles for their labels; a click on
# one makes the next scan its module's; labels typed with xdotool as a keyboard scanner
# types them (fast, ending in Return) while a tile has the focus, a misread among them
# refused by --serial-pattern and said on the bar. No scan's Return starts the focused
# tile; each label names its module on its tile and in the run's record in --log. With
# a FOLDER, the screenshot of the window with scans is saved there as
# windows-station-scans.png.
#
#   station-scans-under-wine.sh WINE_RUN WINE_PREFIX PROGRAM PROBE [FOLDER]
set -euo pipefail

WINE_RUN=$(realpath "$1") WINE_PREFIX=$2 PROGRAM=$(realpath "$3") PROBE=$(realpath "$4")
folder=${5:+$(realpath "$5")}
source "$(dirname "$0")/station-on-wine.sh"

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

start_x_server
use_wine_desktop
start_probe
write_image 2

case_name="two modules wait for their labels"
start_program T728K_SIM_CLOCK=realtime T728K_SIM_LOG=transcript \
  T728K_SIM_DEVICES="Zelkoran PortLink:PL0001:port=1-1,Zelkoran PortLink:PL0002:port=1-2" \
  -- --driver sim --log runs.log --scan required --serial-pattern 'M-[0-9]{4}'
wait_for_tiles "1-1 waiting: scan the module's label|1-2 waiting: scan the module's label" 60
wait_for_text $scan_mode "scans required"
read_control $scan_field
[ "$control_shown" = 1 ] && [ -z "$control_text" ] || fail "the scan field: shown $control_shown, \"$control_text\""
expect "the tiles' buttons" "$(tile_buttons)" "Take next scan|Take next scan"

case_name="a waiting tile clicked takes the next scan"
read -r x y w h <<<"$(tile_rect 1-1)"
click_at $((x + w / 2)) $((y + h / 2))
for _ in $(seq 100); do
  [ "$(tile_buttons)" != "Start|Take next scan" ] || break
  sleep 0.1
done
expect "the tiles' buttons" "$(tile_buttons)" "Start|Take next scan"
scan M-0001
wait_for_tiles "1-1 M-0001 flashed|1-2 waiting: scan the module's label" 60
expect "adapters opened" "$(opens)" 1

case_name="a misread, the flashed tile focused"
scan BOX-7
wait_for_text $scan_note "*BOX-7*does not match the serial pattern M-\[0-9\]{4}*"
read_control $scan_field
expect "the scan field" "$control_text" ""
expect "adapters opened" "$(opens)" 1
if [ -n "$folder" ]; then
  screenshot
  import -window root -crop "${client_w}x${client_h}+${client_x}+${client_y}" +repage "$folder/windows-station-scans.png"
fi

case_name="the next label, the flashed tile still focused"
scan M-0002
wait_for_tiles "1-1 M-0001 flashed|1-2 M-0002 flashed" 60
expect "adapters opened" "$(opens)" 2
read_control $scan_note
expect "the refusal shown" "$control_shown" 0

case_name="Ctrl+Q"
xdotool key ctrl+q
expect_exit_zero

case_name="the runs in the log"
expect "runs recorded" "$(wc -l <"$work/runs.log")" 2
for expected in '"serial":"PL0001".*"module":"M-0001","scan":"required"' \
  '"serial":"PL0002".*"module":"M-0002","scan":"required"'; do
  grep -q "$expected" "$work/runs.log" || fail "no record matches $expected: $(cat "$work/runs.log")"
done
echo "PASSED: t728k-station.exe --scan required under wine"
