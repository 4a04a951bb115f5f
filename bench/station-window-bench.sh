#!/usr/bin/env bash
# The station's window in a shift: t728k-station with 64 tiles on a virtual X server
# (1920x1080), the simulated library preloaded and paced in real time, each port getting
# a module of 16 pages after another (plugged for a run, then 2 s empty for the swap).
# Measures the window's process alone from outside: its CPU time over the wall time
# (goal at most 5 % of one core), its peak resident memory (goal at most 64 MiB), and
# the modules flashed against the modules plugged in.
#
#   station-window-bench.sh PROGRAM SIM_LIBRARY [SECONDS]   (default 120)
set -euo pipefail

program=$(realpath "$1") sim_library=$(realpath "$2") seconds=${3:-120}
readonly ports=64 pages=16 page_size=256
readonly plugged_ms=11500 swap_ms=2000  # a 16-page run takes 10.6 s at 19200 baud
readonly cpu_goal_percent=5 memory_goal_kib=$((64 * 1024))

work=$(mktemp -d)
program_pid=""
cleanup() { [ -z "$program_pid" ] || kill "$program_pid" 2>/dev/null || true; rm -rf "$work"; }
trap cleanup EXIT

head -c $((pages * page_size)) /dev/urandom >"$work/T728K_01.ccy"
devices=() planned=0
period=$((plugged_ms + swap_ms))
for ((port = 0; port < ports; ++port)); do
  path="$((1 + port / 16))-$((1 + port % 16 / 4)).$((1 + port % 4))"
  for ((at = 0; at + plugged_ms <= seconds * 1000; at += period)); do
    devices+=("Zelkoran PortLink:M${port}x${at}:port=${path}:plug-at=$((at / 1000)).$(printf %03d $((at % 1000))):unplug-at=$(((at + plugged_ms) / 1000)).$(printf %03d $(((at + plugged_ms) % 1000)))")
    planned=$((planned + 1))
  done
done

run() {
  cd "$work"
  local list
  list=$(IFS=,; echo "${devices[*]}")
  LD_PRELOAD=$sim_library T728K_SIM_CLOCK=realtime T728K_SIM_DEVICES="$list" \
    "$program" --log "$work/runs.log" >"$work/program.log" 2>&1 &
  program_pid=$!
  ticks=$(getconf CLK_TCK)
  sleep 1
  read -r -a stat </proc/$program_pid/stat
  local cpu_before=$((stat[13] + stat[14])) wall_before=$(date +%s.%N)
  sleep $((seconds - 1))
  read -r -a stat </proc/$program_pid/stat
  local cpu_after=$((stat[13] + stat[14])) wall_after=$(date +%s.%N)
  local peak_kib
  peak_kib=$(awk '/^VmHWM:/ { print $2 }' /proc/$program_pid/status)
  xdotool key --clearmodifiers ctrl+q 2>/dev/null || true
  kill "$program_pid" 2>/dev/null || true
  wait "$program_pid" 2>/dev/null || true
  program_pid=""
  local flashed failed
  flashed=$(grep -c '"result":"flashed"' "$work/runs.log" || true)
  failed=$(grep -c '"result":"failed"' "$work/runs.log" || true)
  awk -v cpu=$((cpu_after - cpu_before)) -v ticks="$ticks" -v from="$wall_before" -v to="$wall_after" \
    -v peak="$peak_kib" -v goal="$cpu_goal_percent" -v memory_goal="$memory_goal_kib" \
    -v flashed="$flashed" -v failed="$failed" -v planned="$planned" -v ports="$ports" 'BEGIN {
      wall = to - from; percent = 100 * cpu / ticks / wall
      printf "station window, %d tiles, %d s: %d of %d modules flashed, %d failed\n", ports, wall + 1, flashed, planned, failed
      printf "  CPU %.2f s over %.1f s wall: %.2f %% of one core (goal at most %d %%)%s\n", cpu / ticks, wall, percent, goal, percent <= goal ? "" : "  MISSED"
      printf "  peak resident memory %.1f MiB (goal at most %d MiB)%s\n", peak / 1024, memory_goal / 1024, peak <= memory_goal ? "" : "  MISSED"
    }'
}
export -f run 2>/dev/null || true
export program sim_library seconds work ports planned cpu_goal_percent memory_goal_kib
xvfb-run -a -s "-screen 0 1920x1080x24" bash -c "$(declare -p devices); $(declare -f run); program_pid=''; run"
