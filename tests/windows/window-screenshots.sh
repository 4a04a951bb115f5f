#!/usr/bin/env bash
# Renders t728k-upl.exe under wine into PNG files at the moments a newcomer sees,
# as tests/window/Screenshots.cpp does for the Linux window: at start, during an
# upload, after "Memory Flashed" and after a failure, each the whole window with
# the frame and caption wine draws, on the simulated driver library.
#
#   window-screenshots.sh FOLDER WINE_RUN PROGRAM PROBE
set -euo pipefail

folder=$(realpath "$1") WINE_RUN=$(realpath "$2") PROGRAM=$(realpath "$3") PROBE=$(realpath "$4")
source "$(dirname "$0")/window-on-wine.sh"

readonly sample_pages=40 sample_tail=100  # the Linux window's sample: a short last part, never sent
readonly sim=(T728K_SIM_LOG=transcript -- --driver sim)

# The whole window, frame included, into FOLDER/windows-window-NAME.png.
save() {
  local x y w h
  IFS=, read -r x y w h <<<"$outer"
  import -window root -crop "${w}x${h}+${x}+${y}" +repage "$folder/windows-window-$1.png"
}

connect_and_send() {
  click_control $static_text2
  ask "wait-text $static_text2 10  Disconnect"
  click_control $static_text1
}

start_x_server
use_wine_desktop
start_probe
write_image $sample_pages $sample_tail

start_program T728K_SIM_CLOCK=virtual "${sim[@]}"
ask "focus 10 $edit1"
save start
connect_and_send
wait_for_status "Memory Flashed" 60
save flashed
click_control $static_text5
expect_exit_zero

# Half way through sending, on the line's own pace.
start_program T728K_SIM_CLOCK=realtime "${sim[@]}"
connect_and_send
for _ in $(seq 600); do
  screenshot
  [ "$(count_pixels 165 14 321 1 aqua)" -lt 160 ] || break
done
save uploading
click_control $static_text5
expect_exit_zero

start_program T728K_SIM_CLOCK=virtual T728K_SIM_FAULT=corrupt-readback "${sim[@]}"
connect_and_send
wait_for_status "Error On Verify Comp" 60
save failed
click_control $static_text5
expect_exit_zero
echo "windows-window-{start,uploading,flashed,failed}.png in $folder"
