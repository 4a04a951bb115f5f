#!/usr/bin/env bash
# t728k-station.exe under wine with --db on a throwaway PostgreSQL 15 cluster on the
# Linux side: a run made while the server is stopped shows the red band "database away
# since HH:MM:SS — 1 run waits to be sent" across the top bar, gone once the server
# takes the run again. Read back through the Win32 API (window-probe.exe).
#
#   station-database-away.sh WINE_RUN WINE_PREFIX PROGRAM PROBE RELEASE POSTGRES_BIN
set -euo pipefail

WINE_RUN=$(realpath "$1") WINE_PREFIX=$2 PROGRAM=$(realpath "$3") PROBE=$(realpath "$4") RELEASE=$(realpath "$5")
export POSTGRES_BIN=$6
title="T728K station: T728K_01.ccy"
readonly start_all=7 auto_start=8 database=9 window_grey=239,239,239
window_painted() { [ "$(count_pixels 0 0 8 8 "$window_grey")" -ge 60 ]; }
source "$(dirname "$0")/window-on-wine.sh"
source "$(dirname "$0")/postgres.sh"
trap 'cluster_remove; cleanup' EXIT

# The band's text and whether it is shown, into `band` and `band_shown`.
read_band() {
  ask controls
  local line
  while [ "$answer" != end ]; do
    if [ "$(field id)" = "$database" ]; then
      band=$(field text) band_shown=$((((16#$(field style)) >> 28) & 1))
    fi
    IFS= read -r -t 30 line <&"$probe_out"
    answer=${line%$'\r'}
  done
}
wait_for_band() {
  local shown=$1 deadline=$(($(date +%s) + 60))
  while read_band; [ "$band_shown" != "$shown" ]; do
    [ "$(date +%s)" -lt "$deadline" ] || fail "the band is $([ "$shown" = 1 ] && echo not) shown 60 s on: \"$band\""
    sleep 0.2
  done
}

cluster_init
cluster_start
export PGPASSWORD=$cluster_password
conninfo=$(cluster_conninfo t728k)
(cd "$work" && "$WINE_RUN" "$RELEASE" --db "$conninfo" init >release.out 2>&1) || fail "init: $(cat "$work/release.out")"

start_x_server
use_wine_desktop
start_probe
write_image 2
case_name="the server stopped"
start_program T728K_SIM_CLOCK=realtime "T728K_SIM_DEVICES=Zelkoran PortLink:PL0001:port=1-1:plug-at=4" \
  -- --driver sim --db "$conninfo" --log runs.log
click_control $auto_start
cluster_stop
# Start all once the module is there (4 s on), with the server gone; clicked again
# until a run ends, since a click before then meets a disabled button.
for _ in $(seq 100); do
  grep -q '"result"' "$work/runs.log" 2>/dev/null && break
  click_control $start_all
  sleep 0.3
done
wait_for_band 1
[[ $band =~ ^database\ away\ since\ [0-9]{2}:[0-9]{2}:[0-9]{2}\ —\ 1\ run\ waits\ to\ be\ sent$ ]] ||
  fail "the band reads \"$band\""
case_name="the server back"
cluster_start
wait_for_band 0
[ "$(cluster_sql 'SELECT count(*) FROM runs')" = 1 ] || fail "the run is not stored"
xdotool key ctrl+q
expect_exit_zero
echo "PASSED: t728k-station.exe's database band under wine"
