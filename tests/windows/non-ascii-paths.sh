#!/usr/bin/env bash
# File names beyond the ANSI code page under wine: an image and a run log named in
# Cyrillic, in a folder so named, flashed and reported on; the record holds the
# image's name as given, in UTF-8, and a missing file is named as given.
#
#   non-ascii-paths.sh WINE_RUN FLASH_PROGRAM REPORT_PROGRAM
set -euo pipefail

wine_run=$1 flash=$2 report=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

mkdir "$work/Дом"
head -c 768 /dev/urandom >"$work/Дом/Прошивка.ccy"
cd "$work"

status=0
T728K_DRIVER=sim T728K_SIM_CLOCK=virtual T728K_SIM_DEVICES="Zelkoran PortLink:PL0001" \
  "$wine_run" "$flash" --device 0 "Дом/Прошивка.ccy" --log "Дом/журнал.log" -q >out 2>err || status=$?
[ "$status" -eq 0 ] || fail "exit status $status: $(cat err out)"
grep -q '"image":{"path":"Дом/Прошивка.ccy","bytes":768,' "Дом/журнал.log" || fail "the record: $(cat "Дом/журнал.log")"
! grep -q path_bytes "Дом/журнал.log" || fail "the name was taken for bytes that are no UTF-8: $(cat "Дом/журнал.log")"

"$wine_run" "$report" --log "Дом/журнал.log" >report 2>err || fail "t728k-report: $(cat err)"
tr -d '\r' <report | grep -q '^total *1 *1 ' || fail "the report: $(cat report)"

status=0
T728K_DRIVER=sim "$wine_run" "$flash" --device 0 "Нет.ccy" >out 2>err || status=$?
[ "$status" -eq 2 ] || fail "a missing image: exit status $status"
tr -d '\r' <err | grep -qx "t728k-flash: Нет.ccy not found" || fail "a missing image: $(cat err)"
echo "flashed, recorded and reported files named in Cyrillic under wine"
