#!/usr/bin/env bash
# t728k-upl.exe under wine on a virtual X server, on the simulated driver library:
#  - a full 781-page upload and verification through Send File on the simulated
#    adapter's virtual clock: the CPU time of the window's process (the library's
#    own included), against the Linux window's in bench/WindowBench.cpp;
#  - 16 pages on the line's own pace (19200 baud): the wall time from the click on
#    Send File to "Memory Flashed", against the line's (bench/LineTime.h); goal 1.01.
#
#   bench/windows-window-bench.sh [BUILD_WINDOWS]    (default build-windows)
set -euo pipefail
build=$(realpath "${1:-build-windows}")
WINE_RUN=$build/wine-run PROGRAM=$build/bin/t728k-upl.exe PROBE=$build/bin/window-probe.exe
source "$(dirname "$0")/../tests/windows/window-on-wine.sh"

readonly full_pages=781 paced_pages=16 baud=19200 flush_seconds=2
readonly sim=(T728K_SIM_LOG=/dev/null -- --driver sim)
ticks=$(getconf CLK_TCK)
# CPU seconds of the program's process so far: wine runs it in the process started as it.
cpu_of_program() { awk -v t="$ticks" '{ print ($14 + $15) / t }' "/proc/$program_pid/stat"; }
connect() {
  click_control $static_text2
  ask "wait-text $static_text2 10  Disconnect"
}

start_x_server
use_wine_desktop
start_probe

write_image $full_pages
start_program T728K_SIM_CLOCK=virtual "${sim[@]}"
connect
before=$(cpu_of_program)
ask "press $static_text1"
wait_for_status "Memory Flashed" 600
after=$(cpu_of_program)
wall=$(field after)
click_control $static_text5
expect_exit_zero
echo "781 pages on the virtual clock: window CPU $(awk -v a="$after" -v b="$before" 'BEGIN { printf "%.2f", a - b }') s, wall ${wall} s"

write_image $paced_pages
start_program T728K_SIM_CLOCK=realtime "${sim[@]}"
connect
ask "press $static_text1"
wait_for_status "Memory Flashed" 120
wall=$(field after)
click_control $static_text5
expect_exit_zero
line=$(awk -v p=$paced_pages -v baud=$baud -v f=$flush_seconds \
  'BEGIN { sent = 6 + 6 + p * 257 * 2 + 1; received = 6 + 1 + p * (1 + 512); print (sent + received) * 10 / baud + f }')
echo "16 pages at 19200 baud: wall $wall s, the line's $line s: $(awk -v w="$wall" -v l="$line" 'BEGIN { printf "%.4f", w / l }') x"
