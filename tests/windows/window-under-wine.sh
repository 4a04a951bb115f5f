#!/usr/bin/env bash
# t728k-upl.exe under wine on a virtual X server, driven by real clicks and keys and
# read back through the Win32 API (window-probe.exe) and from screenshots: the start
# state, Connect and Disconnect, uploads on the simulated driver library (the gauge
# as it moves, a failure with its message box), the ways to close it, during an
# upload too, and, when a far end is given, an upload over usbdriver_serial.dll to a
# COM port that is a pseudo-terminal with the Linux build's emulated boot loader.
#
#   window-under-wine.sh WINE_RUN WINE_PREFIX PROGRAM PROBE [PTY_BOOT_LOADER]
set -euo pipefail

WINE_RUN=$(realpath "$1") WINE_PREFIX=$2 PROGRAM=$(realpath "$3") PROBE=$(realpath "$4")
far_end=${5:+$(realpath "$5")}
source "$(dirname "$0")/window-on-wine.sh"
source "$(dirname "$0")/far-end.sh"

readonly sim=(T728K_SIM_LOG=transcript -- --driver sim)
readonly lime=0,255,0 black=0,0,0
# The gauge's inner width: its 323 pixels less the border on both sides.
readonly gauge_inner=321 gauge_row=14

expect() { [ "$2" = "$3" ] || fail "$1: \"$2\", expected \"$3\""; }
bar_width() { echo $(($1 * $2 / 100)); }  # of an inner width at a percentage, rounded down
gauge_bar() { count_pixels 165 $gauge_row $gauge_inner 1 aqua; }

start_x_server
use_wine_desktop
start_probe
ask colours
shadow=$(field shadow) highlight=$(field highlight) light=$(field light) dark_shadow=$(field dark-shadow)

# ---- At start: the layout, the focus, the colours; typing, Tab, Ctrl+A and Ctrl+C --
case_name="start"
write_image 3 100
start_program T728K_SIM_CLOCK=virtual "${sim[@]}"
IFS=, read -r outer_x outer_y outer_w outer_h <<<"$outer"
IFS=, read -r screen_x screen_y screen_w screen_h <<<"$screen"
expect "outer size" "${outer_w}x$outer_h" 508x116
expect "centred" "$outer_x,$outer_y" "$((screen_x + (screen_w - 508) / 2)),$((screen_y + (screen_h - 116) / 2))"

# id class text rect, and whether it is a tab stop, notifies clicks, has a client edge.
expected_controls=(
  "$edit1 Edit \"\" 12,12,141,21 tabstop=1 notify=0 client-edge=1"
  "$static_text5 Static \"      Exit\" 426,44,61,20 tabstop=0 notify=1 client-edge=0"
  "$static_text2 Static \"   Connect\" 14,42,87,20 tabstop=0 notify=1 client-edge=0"
  "$static_text1 Static \"   Send File\" 164,42,87,20 tabstop=0 notify=1 client-edge=0"
)
ask controls
row=0
while [ "$answer" != end ]; do
  style=$((16#$(field style))) exstyle=$((16#$(field exstyle)))
  shown="$(field id) $(field class) \"$(field text)\" $(field rect) tabstop=$(((style >> 16) & 1))"
  shown+=" notify=$(((style >> 8) & 1)) client-edge=$(((exstyle >> 9) & 1))"
  [ "$shown" = "${expected_controls[row]-<none>}" ] || fail "control $row: $shown, expected ${expected_controls[row]-<none>}"
  [ "$(field id)" != "$edit1" ] || (((style & 0x800) == 0)) || fail "Edit1 is read-only"
  row=$((row + 1))
  IFS= read -r -t 30 answer <&"$probe_out"
  answer=${answer%$'\r'}
done
expect "controls" "$row" "${#expected_controls[@]}"
ask "focus 10 $edit1"
expect "Edit1 has the focus" "$answer" "focus 1"

screenshot
# Client points and their colours: the background, Bevel2's lowered frame, CGauge1's
# border and background, Edit1's sunken edge, a static text's soft raised edge.
checks=(
  "1,1 $black" "498,80 $black"
  "100,4 $shadow" "4,40 $shadow" "100,72 $highlight" "494,40 $highlight"
  "164,12 $black" "486,34 $black" "170,15 0,128,128" "480,30 0,128,128"
  "12,12 $shadow" "13,13 $dark_shadow" "152,32 $highlight" "151,31 $light" "20,20 $black"
  "14,42 $highlight" "15,43 $light" "100,61 $dark_shadow" "99,60 $shadow" "20,50 $black"
)
points=() ; for check in "${checks[@]}"; do points+=("${check% *}"); done
mapfile -t seen < <(colours_at "${points[@]}")
for i in "${!checks[@]}"; do
  expect "colour at ${points[i]}" "${seen[i]}" "${checks[i]#* }"
done
expect "aqua in the empty gauge" "$(gauge_bar)" 0
# "0%" in the gauge's centre, in the window-text colour.
text_pixels=$(count_pixels 305 17 40 13 dark)
[ "$text_pixels" -ge 10 ] || fail "no \"0%\" in the gauge's centre ($text_pixels dark pixels)"
for button in "426 44 61 20" "14 42 87 20" "164 42 87 20"; do
  [ "$(count_pixels $button lime)" -ge 20 ] || fail "no lime caption in the static text at $button"
done

xdotool mousemove $((client_x + 60)) $((client_y + 22))
xdotool type --delay 20 typed
xdotool key Tab
ask "focus 5 $edit1"
expect "the focus after Tab" "$answer" "focus 1"
xdotool key ctrl+a ctrl+c
ask clipboard
expect "copied after Ctrl+A Ctrl+C" "$(field value)" typed

# ---- Connect and Disconnect, an upload, Exit ---------------------------------------
case_name="connect, upload, exit"
click_control $static_text2
ask "wait-text $static_text2 10  Disconnect"
expect "StaticText2 after Connect" "$(field value)" " Disconnect"
control_text $edit1
expect "the status field after Connect" "$control_text" "Zelkoran PortLink"
[ "$(calls_of FT_SetFlowControl)" -eq 1 ] || fail "Connect did not configure the adapter: $(cat "$work/transcript")"
click_control $static_text2
ask "wait-text $static_text2 10    Connect"
expect "StaticText2 after Disconnect" "$(field value)" "   Connect"
expect "releases after Disconnect" "$(calls_of FT_Close)" 1

click_control $static_text2
ask "wait-text $static_text2 10  Disconnect"
click_control $static_text1
wait_for_status "Memory Flashed" 60
screenshot
# 768 of 868 bytes: 88 %.
expect "the gauge's bar after the upload" "$(gauge_bar)" "$(bar_width $gauge_inner 88)"
[ "$(count_pixels 12 12 141 21 lime)" -ge 20 ] && [ "$(count_pixels 12 12 141 21 red)" -eq 0 ] ||
  fail "\"Memory Flashed\" is not in lime alone"
mapfile -t sent < <(tr -d '\r' <"$work/transcript" | sed -n 's/^> //p')
expect "frames sent" "${#sent[@]} ${sent[0]} ${sent[1]} ${sent[-1]}" "$((2 + 3 * 257 + 1)) MyBoot 0003fd R"
click_control $static_text5
expect_exit_zero
expect "releases after Exit" "$(calls_of FT_Close)" 2

# ---- The gauge during an upload in real time: up, down to 0 for the read-back, up ---
case_name="the gauge during an upload"
write_image 8 100
start_program T728K_SIM_CLOCK=realtime "${sim[@]}"
click_control $static_text2
ask "wait-text $static_text2 10  Disconnect"
click_control $static_text1
# 2048 of 2148 bytes: 95 %, after the pages went out and again after the read-back.
sent_width=$(bar_width $gauge_inner 95)
widths=()
for _ in $(seq 400); do
  screenshot
  widths+=("$(gauge_bar)")
  control_text $edit1
  [ "$control_text" != "Memory Flashed" ] || break
done
screenshot
widths+=("$(gauge_bar)")
expect "the gauge's bar at the end" "${widths[-1]}" "$sent_width"
# Rising, at most one fall (the read-back starts again from 0), rising again; a
# screenshot every few tenths of a second sees it move.
falls=0
for ((i = 1; i < ${#widths[@]}; i++)); do
  [ "${widths[i]}" -ge "${widths[i - 1]}" ] || falls=$((falls + 1))
  [ "${widths[i]}" -le "$sent_width" ] || fail "a bar of ${widths[i]} pixels, wider than $sent_width: ${widths[*]}"
done
distinct=$(printf '%s\n' "${widths[@]}" | sort -u | wc -l)
[ "$falls" -le 1 ] && [ "$distinct" -ge 3 ] || fail "the bar's widths: ${widths[*]}"
xdotool mousemove $((client_x + 60)) $((client_y + 22)) key alt+F4
expect_exit_zero
expect "releases after Alt+F4" "$(calls_of FT_Close)" 1

# ---- A failure: its message box, then the status text in red ----------------------
case_name="a failure"
write_image 1
start_program T728K_SIM_CLOCK=virtual T728K_SIM_FAULT=wrong-identity "${sim[@]}"
click_control $static_text2
ask "wait-text $static_text2 10  Disconnect"
click_control $static_text1
ask "box 30"
expect "the message box" "$(field title)|$(field text)|icon $(field icon)|$(field buttons) button|window enabled $(field owner-enabled)" \
  "Error| No Answer 1|icon 0|1 button|window enabled 0"
IFS=, read -r ok_x ok_y <<<"$(field ok)"
xdotool mousemove "$ok_x" "$ok_y" click 1
wait_for_status "Error No Header" 30
screenshot
[ "$(count_pixels 12 12 141 21 red)" -ge 20 ] && [ "$(count_pixels 12 12 141 21 lime)" -eq 0 ] ||
  fail "\"Error No Header\" is not in red alone"
click_control $static_text5
expect_exit_zero

# ---- A close request during an upload: the run stops, the adapter is released once -
case_name="closing during an upload"
write_image 8
start_program T728K_SIM_CLOCK=realtime "${sim[@]}"
# Found before the upload: the window answers the probe only when the run lets its events run.
ask closebox
read -r _ close_x close_y <<<"$answer"
click_control $static_text2
ask "wait-text $static_text2 10  Disconnect"
click_control $static_text1
wait_for_status "No Error Detected" 30
xdotool mousemove "$close_x" "$close_y" click 1
expect_exit_zero
expect "releases after a close during the upload" "$(calls_of FT_Close)" 1
# Nothing sent after the release, and the run stopped before the read-back.
[ "$(tail -n +"$(grep -n '^FT_Close(' "$work/transcript" | cut -d: -f1)" "$work/transcript" | grep -c '^FT_Write(')" -eq 0 ] ||
  fail "frames written after the release"
! tr -d '\r' <"$work/transcript" | grep -qx '> R' ||
  fail "the run went on to the read-back: $(tr -d '\r' <"$work/transcript" | grep -v '^> [0-9a-f]*$' | grep -v '^FT_Write' | tail -12)"

# ---- A driver library that cannot be loaded: told in a box, exit status 2, no window --
case_name="an unusable driver"
(cd "$work" && exec "$WINE_RUN" "$PROGRAM" --driver no-such-driver.dll >"$work/program.log" 2>&1) &
program_pid=$!
ask "window 60 t728k-upl"
[ "$answer" != none ] || fail "no box \"t728k-upl\" within 60 s: $(cat "$work/program.log")"
ask "box 0"
expect "the box" "$(field text)|icon $(field icon)|$(field buttons) button" \
  "no driver \\\"no-such-driver.dll\\\": the drivers are serial, sim, d2xx, or a library's path|icon 1|1 button"
IFS=, read -r ok_x ok_y <<<"$(field ok)"
xdotool mousemove "$ok_x" "$ok_y" click 1
exit_status=0
wait "$program_pid" || exit_status=$?
program_pid=""
expect "exit status" "$exit_status" 2

# ---- Over usbdriver_serial.dll: COM7 is a pseudo-terminal with a boot loader behind it
if [ -n "$far_end" ]; then
  case_name="over a COM port"
  link=$WINE_PREFIX/dosdevices/com7
  write_image 3 100
  start_far_end "$far_end" "$link"
  helper_pids+=("$far_end_pid")
  trap 'rm -f "$link"; cleanup' EXIT
  start_program "T728K_PORTS=COM7=Zelkoran PortLink=PL0001" -- --driver=serial
  click_control $static_text2
  ask "wait-text $static_text2 10  Disconnect"
  expect "StaticText2 after Connect" "$(field value)" " Disconnect"
  click_control $static_text1
  wait_for_status "Memory Flashed" 60
  click_control $static_text5
  expect_exit_zero
  expect_far_end_stored $((3 * page_size))
fi
echo "PASSED: t728k-upl.exe under wine${far_end:+, over COM7 too}"
