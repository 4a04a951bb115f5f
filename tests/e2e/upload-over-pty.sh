#!/usr/bin/env bash
# Runs the built program over the real serial driver against the boot loader
# emulated on the far end of a pseudo-terminal pair, through the program's real
# window on a virtual X server: the pty is named to the driver in T728K_PORTS,
# nothing is preloaded. Connect must show the port's description, Send File
# must end in "Memory Flashed" in lime, the far end must have stored the
# image file's whole pages (not its short last part), and Exit must end the
# program with status 0.
#
#   upload-over-pty.sh PROGRAM PTY_BOOT_LOADER
#
# Exits 77 (skipped) when no virtual X server can run here, or when an FTDI
# adapter is attached: the program opens the first device, which would then
# be the adapter and not the pty.
set -euo pipefail

program=$(realpath "$1") far_end=$(realpath "$2") scenario=serial-pty

readonly pages=3 short_tail=100
readonly description="Zelkoran PortLink"

source "$(dirname "$0")/window-on-xvfb.sh"

grep -qsx 0403 /sys/bus/usb/devices/*/idVendor && skip "an FTDI adapter is attached and would be device 0"
start_x_server
write_image $pages $short_tail

# ---- The far end: a pty pair with the emulated boot loader ---------------------
"$far_end" --stored "$work/stored" >"$work/far-end.out" 2>"$work/far-end.log" &
far_end_pid=$!
helper_pids+=("$far_end_pid")
for _ in $(seq 50); do
  [ -s "$work/far-end.out" ] && break
  kill -0 "$far_end_pid" 2>/dev/null || fail "the far end ended at start: $(cat "$work/far-end.log")"
  sleep 0.1
done
pty=$(head -1 "$work/far-end.out")
[ -c "$pty" ] || fail "the far end named no pty: \"$pty\""

# ---- The program, over the serial driver ----------------------------------------
(cd "$work" && unset LD_PRELOAD && T728K_PORTS="$pty=$description" exec "$program" >"$work/program.log" 2>&1) &
program_pid=$!
find_window

# ---- Connect, Send File, wait for the end --------------------------------------
click "$connect_at"
wait_for_status "$description" 5
click "$send_file_at"
wait_for_status "Memory Flashed" 60
[ "$box_seen" = no ] || fail "a message box came up"
check_status_colour "$lime"
exit_through_window

# ---- What the far end stored -------------------------------------------------------
kill -TERM "$far_end_pid"
far_end_status=0
wait "$far_end_pid" || far_end_status=$?
helper_pids=()
[ "$far_end_status" -eq 0 ] || fail "the far end ended with status $far_end_status: $(cat "$work/far-end.log")"
whole_pages=$((pages * page_size))
head -c "$whole_pages" "$work/T728K_01.ccy" >"$work/expected"
cmp "$work/expected" "$work/stored" || fail "the far end stored $(stat -c %s "$work/stored") bytes, not the $whole_pages of the file's whole pages"
echo "PASSED ($scenario): \"$status\" in ($lime) over $pty, $whole_pages bytes stored, exit status 0"
