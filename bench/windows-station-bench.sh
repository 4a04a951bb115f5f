#!/usr/bin/env bash
# A station on Windows, under wine, measured as the Linux one:
#  - station_bench: t728k-flash.exe --watch on 16 simulated ports (usbdriver_sim.dll),
#    modules plugged in over a shift of SHIFT_SECONDS (default 90) in real time; its CPU
#    time and memory are the wine process's own, in which the program runs (wait4);
#  - line_follow_bench: 16 stations t728k-flash.exe --watch --line, the releases made
#    with t728k-release.exe, against the benchmark's throwaway cluster over TCP
#    (ROUNDS, default 4).
# Both run in the build tree's wine prefix (or T728K_WINEPREFIX's) on a wine server this
# script starts, whose own CPU time over each benchmark it prints too: the system calls
# wine hands to its server (waits, messages, files) are spent there.
#
#   bench/windows-station-bench.sh [BUILD_WINDOWS [BUILD]]    (default build-windows, build)
set -euo pipefail
windows=$(realpath "${1:-build-windows}")
linux=$(realpath "${2:-build}")
wine_run=$windows/wine-run bin=$windows/bin
wineserver=$(sed -n 's/^T728K_WINESERVER:FILEPATH=//p' "$windows/CMakeCache.txt")
export T728K_WINEPREFIX=${T728K_WINEPREFIX:-$windows/wine/prefix}
export WINEPREFIX=$T728K_WINEPREFIX
ticks=$(getconf CLK_TCK)

# The prefix made, the wine server of an earlier program gone, then a server of this script's own.
"$wine_run" cmd /c exit
"$wineserver" -w
"$wineserver" -f -p &
server=$!
trap 'kill "$server" 2>/dev/null || true' EXIT
server_cpu() { awk -v t="$ticks" '{ print ($14 + $15) / t }' "/proc/$server/stat"; }
now() { date +%s.%N; }
# Runs a benchmark and prints the wine server's CPU time over it.
with_server_cpu() {
  local before began status=0
  before=$(server_cpu) began=$(now)
  "$@" || status=$?
  awk -v a="$(server_cpu)" -v b="$before" -v e="$(now)" -v s="$began" \
    'BEGIN { printf "  wine server         %.2f s CPU in %.1f s, %.2f %% of one core\n", a - b, e - s, 100 * (a - b) / (e - s) }'
  return $status
}

status=0
uptime
with_server_cpu "$linux/bench/station_bench" --ports 16 "$bin/usbdriver_sim.dll" "${SHIFT_SECONDS:-90}" \
  "$wine_run" "$bin/t728k-flash.exe" --watch || status=1
echo
uptime
with_server_cpu "$linux/bench/line_follow_bench" --runner "$wine_run" "$bin/usbdriver_sim.dll" \
  "$bin/t728k-release.exe" "$bin/t728k-flash.exe" "${ROUNDS:-4}" || status=1
exit $status
