#!/usr/bin/env bash
# t728k-station.exe under wine with --db on a throwaway PostgreSQL 15 cluster on the
# Linux side, read back through the Win32 API (window-probe.exe). One scenario per run:
#   away  a run made while the server is stopped shows the red band "database away
#         since HH:MM:SS — 1 run waits to be sent" across the top bar, gone once the
#         server takes the run again
#   line  --line follows a release and a withdrawal made with t728k-release.exe: the
#         top bar's image, digest and "released by", the withdrawn-release notice and
#         the mark on the tile of the module flashed with it; each run stored with its release
#
#   station-on-server.sh SCENARIO WINE_RUN WINE_PREFIX PROGRAM PROBE RELEASE POSTGRES_BIN
set -euo pipefail

scenario=$1
WINE_RUN=$(realpath "$2") WINE_PREFIX=$3 PROGRAM=$(realpath "$4") PROBE=$(realpath "$5") RELEASE=$(realpath "$6")
export POSTGRES_BIN=$7
[ "$scenario" != line ] || title="T728K station: pilot.ccy"
source "$(dirname "$0")/station-on-wine.sh"
source "$(dirname "$0")/postgres.sh"
trap 'cluster_remove; cleanup' EXIT

# Waits up to 60 s for the control ID to be shown (1) or hidden (0).
wait_for_shown() {
  local id=$1 shown=$2 deadline=$(($(date +%s) + 60))
  while read_control "$id"; [ "$control_shown" != "$shown" ]; do
    [ "$(date +%s)" -lt "$deadline" ] || fail "control $id is $([ "$shown" = 1 ] && echo not) shown 60 s on: \"$control_text\""
    sleep 0.2
  done
}
release() { (cd "$work" && "$WINE_RUN" "$RELEASE" --db "$conninfo" "$@" >release.out 2>&1) || fail "$1: $(cat "$work/release.out")"; }

cluster_init
cluster_start
export PGPASSWORD=$cluster_password
conninfo=$(cluster_conninfo t728k)
release init

start_x_server
use_wine_desktop
start_probe

case $scenario in
away)
  write_image 2
  case_name="the server stopped"
  # The module comes once auto start is off and the server stopped: wine can take some
  # seconds to open the window, and a module there before would be flashed and stored at once.
  start_program T728K_SIM_CLOCK=realtime "T728K_SIM_DEVICES=Zelkoran PortLink:PL0001:port=1-1:plug-at=20" \
    -- --driver sim --db "$conninfo" --log runs.log
  click_control $auto_start
  cluster_stop
  # Start all once the module is there (12 s on), with the server gone; clicked again
  # until a run ends, since a click before then meets a disabled button.
  for _ in $(seq 100); do
    grep -q '"result"' "$work/runs.log" 2>/dev/null && break
    click_control $start_all
    sleep 0.3
  done
  wait_for_shown $database 1
  [[ $control_text =~ ^database\ away\ since\ [0-9]{2}:[0-9]{2}:[0-9]{2}\ —\ 1\ run\ waits\ to\ be\ sent$ ]] ||
    fail "the band reads \"$control_text\""
  case_name="the server back"
  cluster_start
  wait_for_shown $database 0
  [ "$(cluster_sql 'SELECT count(*) FROM runs')" = 1 ] || fail "the run is not stored"
  xdotool key ctrl+q
  expect_exit_zero
  echo "PASSED: t728k-station.exe's database band under wine"
  ;;
line)
  head -c 768 /dev/urandom >"$work/pilot.ccy"
  head -c 512 /dev/urandom >"$work/fix.ccy"
  pilot=$(sha256sum "$work/pilot.ccy" | cut -c1-64) fix=$(sha256sum "$work/fix.ccy" | cut -c1-64)
  release add --line 3 pilot.ccy
  case_name="the line's release"
  # Two modules, started by hand one at a time: the first with pilot.ccy, the second with
  # fix.ccy. They come once auto start is off: the release is fetched before the window opens.
  start_program T728K_SIM_CLOCK=realtime \
    "T728K_SIM_DEVICES=Zelkoran PortLink:PL0001:port=1-1:plug-at=20,Zelkoran PortLink:PL0002:port=1-2:plug-at=20" \
    -- --driver sim --line 3 --db "$conninfo" --log runs.log
  click_control $auto_start
  read_control $line_label
  expect "the line" "$control_text" "line 3"
  read_control $image_label
  expect "the image" "$control_text" "pilot.ccy  768 bytes, 3 pages  SHA-256"
  read_control $digest_field
  expect "the digest" "$control_text" "$pilot"
  wait_for_text $released_label "released by t728k at *"
  wait_for_tiles "1-1 waiting|1-2 waiting" 45
  start_by_return 1-1
  wait_for_tiles "1-1 flashed|1-2 waiting" 60

  case_name="a new release"
  release add --line 3 fix.ccy
  wait_for_text $image_label "fix.ccy  512 bytes, 2 pages  SHA-256"
  read_control $digest_field
  expect "the digest" "$control_text" "$fix"
  wait_for_text $notices "*line 3: now fix.ccy ${fix:0:8}*"
  read_tiles
  start_by_return 1-2
  wait_for_tiles "1-1 flashed|1-2 flashed" 60

  case_name="the new release withdrawn"
  release withdraw --line 3 "${fix:0:8}"
  wait_for_text $image_label "pilot.ccy  768 bytes, 3 pages  SHA-256"
  read_control $digest_field
  expect "the digest" "$control_text" "$pilot"
  wait_for_text $notices "*1-2  PL0002  withdrawn release: line 3 withdrew fix.ccy ${fix:0:8}… after the module was flashed with it*"
  [[ $control_text != *"1-1  PL0001  withdrawn release"* ]] || fail "the module flashed with pilot.ccy named: $control_text"
  # Only the module flashed with the withdrawn release is marked.
  wait_for_tiles "1-1 flashed|1-2 flashed: withdrawn release" 60
  xdotool key ctrl+q
  expect_exit_zero
  [ "$(cluster_sql "SELECT string_agg(adapter_serial || ' ' || release, ',' ORDER BY adapter_serial) FROM runs")" = \
    "PL0001 $pilot,PL0002 $fix" ] || fail "stored: $(cluster_sql 'SELECT adapter_serial, release FROM runs')"
  echo "PASSED: t728k-station.exe followed its line's release and its withdrawal under wine"
  ;;
*) fail "no scenario $scenario" ;;
esac
