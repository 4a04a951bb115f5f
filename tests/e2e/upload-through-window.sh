#!/usr/bin/env bash
# Drives the built program through its real window on a virtual X server, with
# the simulated adapter preloaded: clicks Connect and Send File with real X
# input, waits for the end, and checks from outside the process the status
# text (copied from the status field), its colour (from a screenshot), the
# frames the adapter took (its transcript) and the exit status after Exit.
#
#   upload-through-window.sh PROGRAM SIM_LIBRARY success|wrong-identity|readback-mismatch|driver-argument
#
# driver-argument: the success, with the library chosen by `--driver PATH` instead of preloaded.
#
# Exits 77 (skipped) only when no virtual X server can run here.
set -euo pipefail

program=$(realpath "$1") sim_library=$(realpath "$2") scenario=$3

readonly pages=3

source "$(dirname "$0")/window-on-xvfb.sh"

case $scenario in
  success)           fault="";                 expected_status="Memory Flashed";       colour=$lime; box=no;  all_frames=yes ;;
  wrong-identity)    fault=wrong-identity;     expected_status="Error No Header";      colour=$red;  box=yes; all_frames=no ;;
  readback-mismatch) fault=corrupt-readback;   expected_status="Error On Verify Comp"; colour=$red;  box=no;  all_frames=yes ;;
  driver-argument)   fault="";                 expected_status="Memory Flashed";       colour=$lime; box=no;  all_frames=yes ;;
  *) echo "unknown scenario $scenario" >&2; exit 2 ;;
esac

start_x_server
write_image $pages

# ---- The program, on the simulated adapter paced in real time ------------------
# An instrumented program needs its sanitizer runtime ahead of the preloaded library.
preload=$(ldd "$program" | awk '/libasan|libubsan/ { printf "%s ", $3 }')$sim_library
arguments=()
if [ "$scenario" = driver-argument ]; then
  preload=${preload%"$sim_library"} arguments=(--driver "$sim_library")
fi
(cd "$work" && LD_PRELOAD=$preload T728K_SIM_CLOCK=realtime T728K_SIM_FAULT=$fault \
  T728K_SIM_LOG="$work/transcript" exec "$program" "${arguments[@]}" >"$work/program.log" 2>&1) &
program_pid=$!
find_window

# ---- Connect, Send File, wait for the end --------------------------------------
click "$connect_at"
for _ in $(seq 50); do
  grep -q '^FT_SetFlowControl' "$work/transcript" 2>/dev/null && break
  sleep 0.1
done
grep -q '^FT_SetFlowControl' "$work/transcript" || fail "Connect did not configure the adapter"
click "$send_file_at"

wait_for_status "$expected_status" 60
[ "$box_seen" = "$box" ] || fail "message box seen: $box_seen, expected: $box"
check_status_colour "$colour"

# ---- The frames the adapter took ------------------------------------------------
expected_frames=("MyBoot")
if [ "$all_frames" = yes ]; then
  expected_frames+=("$(printf '%02x%02x%02x' 0 $pages $(((-pages) & 0xFF)))")
  for ((page = 0; page < pages; page++)); do
    sum=0
    for ((i = page * page_size; i < (page + 1) * page_size; i++)); do
      expected_frames+=("$(printf '%02x' "${image_bytes[i]}")")
      sum=$((sum + image_bytes[i]))
    done
    expected_frames+=("$(printf '%02x' $(((-sum) & 0xFF)))")
  done
  expected_frames+=("R")
fi
mapfile -t sent < <(sed -n 's/^> //p' "$work/transcript")
for ((i = 0; i < ${#sent[@]} || i < ${#expected_frames[@]}; i++)); do
  [ "${sent[i]-<none>}" = "${expected_frames[i]-<none>}" ] ||
    fail "frame $i was \"${sent[i]-<none>}\", expected \"${expected_frames[i]-<none>}\""
done

exit_through_window
echo "PASSED ($scenario): \"$status\" in ($colour), ${#sent[@]} frames, exit status 0"
