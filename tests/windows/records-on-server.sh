#!/usr/bin/env bash
# The Windows programs with the run records in PostgreSQL, under wine, against a
# throwaway PostgreSQL 15 cluster on the Linux side (tests/windows/postgres.sh), set up
# as docs/releases.md sets a factory's up: an administrator that owns the tables and releases,
# a station role that may only read the releases and add runs, the passwords in
# %APPDATA%\postgresql\pgpass.conf. One scenario per run:
#   spool    t728k-flash.exe --watch --db stores every run once; a run while the server
#            is stopped waits in the spool and arrives after; the report and --import
#   line     t728k-flash.exe --watch --line follows a release and a withdrawal made with
#            t728k-release.exe, each run naming the release it flashed
#   refused  sslmode=require refused with one line and nothing sent; the station role
#            refused a release; no password ever printed
#
#   records-on-server.sh SCENARIO WINE_RUN WINE_PREFIX BIN_FOLDER POSTGRES_BIN
set -euo pipefail

scenario=$1 wine_run=$2 prefix=$3 bin=$4
export POSTGRES_BIN=$5
# shellcheck source=tests/windows/postgres.sh
. "$(dirname "$0")/postgres.sh"
work=$(mktemp -d)
pid=
cleanup() {
  [ -z "$pid" ] || kill -KILL "$pid" 2>/dev/null || true
  cluster_remove
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
without_cr() { tr -d '\r' <"$1"; }
# Waits up to 60 s for the command to succeed.
wait_for() {
  for _ in $(seq 600); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}

admin_password=admin-secret-$RANDOM station_password=station-secret-$RANDOM
cluster_init
cluster_start
cluster_sql "CREATE ROLE t728k_admin LOGIN PASSWORD '$admin_password'; CREATE ROLE station LOGIN PASSWORD '$station_password';
             GRANT CREATE ON SCHEMA public TO t728k_admin;"
# The passwords where libpq on Windows looks for them; each test's cluster has a port of its own.
pgpass="$prefix/drive_c/users/$(id -un)/AppData/Roaming/postgresql/pgpass.conf"
mkdir -p "$(dirname "$pgpass")"
flock "$pgpass.lock" sh -c "printf '%s\n' '127.0.0.1:$cluster_port:postgres:t728k_admin:$admin_password' \
  '127.0.0.1:$cluster_port:postgres:station:$station_password' >>'$pgpass'"
admin=$(cluster_conninfo t728k_admin) station=$(cluster_conninfo station)

cd "$work"
"$wine_run" "$bin/t728k-release.exe" --db "$admin" init >out 2>err || fail "init: $(cat err)"
cluster_sql "GRANT SELECT ON releases TO station; GRANT INSERT, SELECT ON runs TO station;"
head -c 768 /dev/urandom >T728K_01.ccy

stored() { cluster_sql "SELECT count(*) FROM runs"; }
stored_is() { [ "$(stored)" = "$1" ]; }
flashed_in() { without_cr "$1" | grep -c '"result":"flashed"' || true; }
results_at_least() { [ "$(without_cr "$2" 2>/dev/null | grep -c '"result"' || true)" -ge "$1" ]; }
# The ids of the JSON lines in FILE, sorted.
ids_in() { without_cr "$1" | grep -o '"id":"[^"]*"' | cut -d'"' -f4 | sort; }

# t728k-flash.exe --watch as the station, on simulated adapters plugged in one after another
# (DEVICES), with more options; its JSON lines in out, its notices in err.
start_station() {
  local devices=$1
  shift
  T728K_DRIVER=sim T728K_SIM_DEVICES=$devices T728K_STATION=bench-1 T728K_DB=$station \
    "$wine_run" "$bin/t728k-flash.exe" --watch --json -q --log runs.jsonl "$@" >out 2>err &
  pid=$!
}
ended() { ! kill -0 "$1" 2>/dev/null; }
stop_station() {
  kill -INT "$pid"
  local status=0
  wait_for ended "$pid" || fail "still running 60 s after Ctrl+C: $(cat err)"
  wait "$pid" || status=$?
  pid=
  [ "$status" -eq 130 ] || fail "exit status $status, not 130: $(cat err)"
}

case $scenario in
spool)
  # One module at once, one 12 s later (the server stopped meanwhile), one 24 s later.
  start_station "Zelkoran PortLink:PL0001:port=1-2.1,Zelkoran PortLink:PL0002:port=1-2.2:plug-at=12,Zelkoran PortLink:PL0003:port=1-2.3:plug-at=24"
  wait_for stored_is 1 || fail "the first run never reached the database: $(cat err)"
  cluster_stop
  wait_for results_at_least 2 runs.jsonl || fail "no second run while the server was stopped: $(cat err)"
  wait_for grep -q "the database does not take the runs" err || fail "no word of the server away: $(cat err)"
  cluster_start
  wait_for results_at_least 3 runs.jsonl || fail "no third run: $(cat err)"
  wait_for stored_is 3 || fail "$(stored) of 3 runs stored: $(cat err)"
  wait_for grep -q "the database takes the runs again" err || fail "no word of the server back: $(cat err)"
  stop_station
  [ "$(cluster_sql 'SELECT id FROM runs ORDER BY id')" = "$(ids_in runs.jsonl)" ] ||
    fail "stored ids differ from the spool's: $(cluster_sql 'SELECT id FROM runs ORDER BY id') / $(ids_in runs.jsonl)"
  [ "$(cluster_sql "SELECT string_agg(adapter_serial, ',' ORDER BY adapter_serial) FROM runs WHERE station = 'bench-1'")" = PL0001,PL0002,PL0003 ] ||
    fail "stored: $(cluster_sql 'SELECT station, adapter_serial FROM runs')"

  "$wine_run" "$bin/t728k-report.exe" --db "$station" >report 2>err || fail "report: $(cat err)"
  without_cr report | grep -Eq '^total +3 +3 +0 +0 ' || fail "report: $(cat report)"
  "$wine_run" "$bin/t728k-report.exe" --db "$station" --import runs.jsonl >import 2>err || fail "import: $(cat err)"
  [ "$(without_cr import)" = "imported 3 runs from 1 file: 0 new, 3 already stored" ] || fail "import: $(cat import)"
  echo "every run stored once under wine, the one made while the server was stopped after it was back"
  ;;
line)
  cp T728K_01.ccy pilot.ccy
  head -c 512 /dev/urandom >fix.ccy
  "$wine_run" "$bin/t728k-release.exe" --db "$admin" add --line 3 pilot.ccy >out 2>err || fail "add: $(cat err)"
  pilot=$(sha256sum pilot.ccy | cut -c1-64) fix=$(sha256sum fix.ccy | cut -c1-64)
  start_station "Zelkoran PortLink:PL0001:port=1-2.1,Zelkoran PortLink:PL0002:port=1-2.2:plug-at=12,Zelkoran PortLink:PL0003:port=1-2.3:plug-at=24" --line 3
  wait_for test -s out || fail "no first run: $(cat err)"
  "$wine_run" "$bin/t728k-release.exe" --db "$admin" add --line 3 fix.ccy >/dev/null 2>release-err || fail "add: $(cat release-err)"
  wait_for grep -q "line 3: now fix.ccy ${fix:0:8}" err || fail "the station never heard of fix.ccy: $(cat err)"
  wait_for results_at_least 2 out || fail "no second run: $(cat err)"
  "$wine_run" "$bin/t728k-release.exe" --db "$admin" withdraw --line 3 "${fix:0:8}" >/dev/null 2>release-err ||
    fail "withdraw: $(cat release-err)"
  wait_for grep -q "line 3: now pilot.ccy ${pilot:0:8}" err || fail "the station never heard of the withdrawal: $(cat err)"
  wait_for results_at_least 3 out || fail "no third run: $(cat err)"
  stop_station
  released=$(without_cr out | grep -o '"release":"[0-9a-f]*"' | cut -d'"' -f4 | paste -sd' ')
  [ "$released" = "$pilot $fix $pilot" ] || fail "releases flashed: $released, not pilot, fix, pilot: $(cat out)"
  [ "$(flashed_in out)" -eq 3 ] || fail "$(cat out)"
  grep -q "withdrawn release: line 3 withdrew fix.ccy ${fix:0:8}" err || fail "the module flashed with fix.ccy not named: $(cat err)"
  echo "a station under wine followed its line's release, a new one and its withdrawal"
  ;;
refused)
  # TLS asked for, which the Windows build has not: one line, exit 2, nothing flashed or kept.
  for mode in require verify-ca verify-full; do
    status=0
    T728K_DRIVER=sim T728K_SIM_DEVICES="Zelkoran PortLink:PL0001" \
      "$wine_run" "$bin/t728k-flash.exe" --all --db "$station sslmode=$mode" --log tls.jsonl >out 2>err || status=$?
    [ "$status" -eq 2 ] || fail "sslmode=$mode: exit status $status, not 2: $(cat err out)"
    [ "$(without_cr err)" = "t728k-flash: --db: sslmode=$mode asks for an encrypted connection, which this build cannot make (no TLS in its libpq): nothing sent; reach the database over a network or VPN of the factory's own, without sslmode" ] ||
      fail "sslmode=$mode: $(cat err)"
    [ ! -s out ] && [ ! -e tls.jsonl ] || fail "sslmode=$mode: flashed or kept a run: $(cat out)"
  done
  status=0
  PGSSLMODE=require "$wine_run" "$bin/t728k-release.exe" --db "$station" list >out 2>err || status=$?
  [ "$status" -eq 2 ] && grep -q "sslmode=require asks for an encrypted connection" err || fail "PGSSLMODE=require: $status $(cat err)"

  # The station role may not release: one line naming the role, exit 1, nothing stored.
  status=0
  "$wine_run" "$bin/t728k-release.exe" --db "$station" add --line 3 T728K_01.ccy >out 2>err || status=$?
  [ "$status" -eq 1 ] || fail "a station's release: exit status $status, not 1: $(cat err)"
  grep -q 'role "station" may not do this: permission denied for table releases' err || fail "$(cat err)"
  [ "$(cluster_sql 'SELECT count(*) FROM releases')" = 0 ] || fail "a station's release was stored"

  # A password on the command line: warned of, never repeated, even in libpq's own complaint.
  status=0
  "$wine_run" "$bin/t728k-report.exe" --db "$(cluster_conninfo nobody-here) password=$station_password" >out 2>err || status=$?
  [ "$status" -eq 1 ] || fail "a role that does not exist: exit status $status, not 1: $(cat err)"
  grep -q 'pgpass.conf instead' err || fail "no warning of the password: $(cat err)"
  ! grep -q "$station_password" out err || fail "the password was printed: $(cat err)"
  echo "sslmode=require, a station's release and a password on the command line refused under wine as docs/windows.md says"
  ;;
*) fail "no scenario $scenario" ;;
esac
