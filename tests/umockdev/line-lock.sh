#!/usr/bin/env bash
# Two t728k-flash on one emulated adapter's line: while the first holds it, the
# second is refused and told which process holds it, as it is for a program that
# holds the line by flock alone. The first killed with SIGKILL leaves its lock file
# behind: the next run takes it over and flashes.
#
#   line-lock.sh T728K_FLASH
set -euo pipefail

program=$(realpath "$1") scenario=line-lock
source "$(dirname "$0")/testbed.sh"

write_image 1 0
lock_file=$T728K_LOCK_DIR/LCK..ttyUSB0

# Inside the testbed: a run beside flock; then the first run takes the line and is
# stopped there (nothing answers it), the second runs, and the first is killed.
cat >"$work/two-runs.sh" <<'SCRIPT'
set -u
run() { LD_PRELOAD=$in_testbed_preload "$program" --quiet --serial PL0001; }
# A program that takes no lock file, only flock (as picocom may): sleep, under the
# lock that flock took before it became sleep.
flock --no-fork /dev/ttyUSB0 sleep 30 &
holder=$!
for _ in $(seq 100); do [ "$(cat /proc/$holder/comm)" = sleep ] && break; sleep 0.05; done
echo "$holder" >flock.pid
run >beside-flock.out 2>beside-flock.err
kill "$holder"
wait "$holder" 2>/dev/null

LD_PRELOAD=$in_testbed_preload "$program" --quiet --serial PL0001 >first.out 2>&1 &
first=$!
for _ in $(seq 100); do [ -s "$lock_file" ] && break; sleep 0.05; done
kill -STOP "$first"
echo "$first" >first.pid
run >second.out 2>second.err
echo $? >second.status
kill -KILL "$first"
wait "$first" 2>/dev/null
true
SCRIPT
(cd "$work" && program=$program lock_file=$lock_file in_testbed_preload=$in_testbed_preload \
  umockdev-run -d "$database" -- bash two-runs.sh)

first=$(cat "$work/first.pid")
expected="PL0001  Zelkoran PortLink  failed: NoOpenDvc, ttyUSB0 (PL0001) is in use by process $first (t728k-flash)"
second=$(sed 's/  *[0-9.]* s$//' "$work/second.out")
[ "$second" = "$expected" ] || fail "the second run said \"$second\", expected \"$expected\""
[ "$(cat "$work/second.status")" = 1 ] || fail "the second run's exit status was $(cat "$work/second.status")"

holder=$(cat "$work/flock.pid")
expected="PL0001  Zelkoran PortLink  failed: NoOpenDvc, ttyUSB0 (PL0001) is in use by process $holder (sleep)"
beside=$(sed 's/  *[0-9.]* s$//' "$work/beside-flock.out")
[ "$beside" = "$expected" ] || fail "the run beside flock said \"$beside\", expected \"$expected\""

[ "$(cat "$lock_file")" = "$(printf '%10d' "$first")" ] || fail "the killed run's lock file holds \"$(cat "$lock_file")\""
write_boot_loader_script none
(cd "$work" && in_testbed -s /dev/ttyUSB0="$work/boot-loader.script" -- "$program" --quiet --serial PL0001) >"$work/next.out" ||
  fail "the run after the kill failed: $(cat "$work/next.out")"
grep -q "Memory Flashed" "$work/next.out" || fail "the run after the kill said $(cat "$work/next.out")"
[ ! -e "$lock_file" ] || fail "the lock file is left after the run: $(cat "$lock_file")"
echo "PASSED ($scenario): refused beside process $first and beside flock, the stale lock file taken over"
