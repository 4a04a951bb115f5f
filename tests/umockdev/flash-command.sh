#!/usr/bin/env bash
# t728k-flash over the serial driver on an emulated FTDI adapter (ttyUSB0 of
# adapters.umockdev), against a boot loader played byte for byte by an umockdev
# script: any byte the program writes that the script does not expect fails the
# run. Checks the result line and the exit status, and that the lock file is gone.
#
#   flash-command.sh T728K_FLASH success|wrong-identity|corrupt-readback
set -euo pipefail

program=$(realpath "$1") scenario=$2
source "$(dirname "$0")/testbed.sh"

case $scenario in
  success)          expected="Memory Flashed"; status=0 ;;
  wrong-identity)   expected="failed: Error No Header, message \" No Answer 1\""; status=1 ;;
  corrupt-readback) expected="failed: Error On Verify Comp"; status=1 ;;
  *) echo "unknown scenario $scenario" >&2; exit 2 ;;
esac

write_image 2 100
write_boot_loader_script "$scenario"
exit_status=0
(cd "$work" && in_testbed -s /dev/ttyUSB0="$work/boot-loader.script" -- "$program" --quiet --serial PL0001) \
  >"$work/out" 2>"$work/err" || exit_status=$?

result=$(sed -n 's/^PL0001  Zelkoran PortLink  \(.*[^ ]\)  *[0-9.]* s$/\1/p' "$work/out")
[ "$result" = "$expected" ] || fail "result \"$result\", expected \"$expected\"; output: $(cat "$work/out" "$work/err")"
[ "$exit_status" -eq "$status" ] || fail "exit status $exit_status, expected $status"
[ -z "$(ls "$T728K_LOCK_DIR")" ] || fail "left in the lock folder: $(ls "$T728K_LOCK_DIR")"
echo "PASSED ($scenario): \"$result\", exit status $exit_status"
