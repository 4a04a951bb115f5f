#!/usr/bin/env bash
# The window over the serial driver on an emulated FTDI adapter (ttyUSB0 of
# adapters.umockdev, device 0), against a boot loader played byte for byte by an
# umockdev script, driven with real X input on a virtual X server: Connect shows
# the adapter's product string, Send File ends in "Memory Flashed" in lime, and
# Exit ends the program with status 0.
#
#   flash-through-window.sh T728K_UPL
#
# Exits 77 (skipped) only when no virtual X server can run here.
set -euo pipefail

program=$(realpath "$1") scenario=umockdev-window
source "$(dirname "$0")/../e2e/window-on-xvfb.sh"
source "$(dirname "$0")/testbed.sh"

start_x_server
write_image 3 100
write_boot_loader_script none

(cd "$work" && exec umockdev-run -d "$database" -s /dev/ttyUSB0="$work/boot-loader.script" -- \
  env LD_PRELOAD="$in_testbed_preload" "$program" >"$work/program.log" 2>&1) &
program_pid=$!
find_window

click "$connect_at"
wait_for_status "Zelkoran PortLink" 5
click "$send_file_at"
wait_for_status "Memory Flashed" 60
[ "$box_seen" = no ] || fail "a message box came up"
check_status_colour "$lime"
exit_through_window
[ -z "$(ls "$T728K_LOCK_DIR")" ] || fail "left in the lock folder: $(ls "$T728K_LOCK_DIR")"
echo "PASSED ($scenario): \"$status\" in ($lime) on the emulated ttyUSB0, exit status 0"
