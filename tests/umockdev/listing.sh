#!/usr/bin/env bash
# t728k-flash's listing over the serial driver and udev on the emulated adapters
# of adapters.umockdev: the FTDI adapters only, in the order of their nodes
# (ttyUSB2 before ttyUSB10, whatever udev's database order), each with its
# product string, serial number and node; the adapter without a product string
# with an empty description, never taken by --all; --serial finds an adapter
# wherever it sits.
#
#   listing.sh T728K_FLASH
set -euo pipefail

program=$(realpath "$1") scenario=listing
source "$(dirname "$0")/testbed.sh"

in_testbed -- "$program" --list >"$work/listing"
# The port column comes from each adapter's USB device path in sysfs (1-2.4 is location 0x124).
expected="0  Zelkoran PortLink    PL0001  1-3    /dev/ttyUSB0
1  Zelkoran WireBridge  WB0002  1-2.4  /dev/ttyUSB2
2                       FT0003  1-5    /dev/ttyUSB3
3  Zelkoran PortLink    PL0010  1-1    /dev/ttyUSB10"
[ "$(cat "$work/listing")" = "$expected" ] || fail "listing:
$(cat "$work/listing")
expected:
$expected"

# The adapters a run takes: serial number, index and node of each result, in
# listing order. No boot loader answers, so each run fails at the identity.
runs_on() {
  (cd "$work" && in_testbed -- "$program" --json --quiet "$@" </dev/null) >"$work/runs" 2>"$work/runs.err" || true
  python3 -c 'import json, sys
for line in sys.stdin: a = json.loads(line)["adapter"]; print(a["serial"], a["index"], a["node"])' <"$work/runs" |
    paste -sd,
}
write_image 1 0

taken=$(runs_on --serial PL0010 --serial FT0003)
[ "$taken" = "FT0003 2 /dev/ttyUSB3,PL0010 3 /dev/ttyUSB10" ] || fail "--serial PL0010 --serial FT0003 took: $taken"
taken=$(runs_on --all)
[ "$taken" = "PL0001 0 /dev/ttyUSB0,WB0002 1 /dev/ttyUSB2,PL0010 3 /dev/ttyUSB10" ] || fail "--all took: $taken"
echo "PASSED ($scenario): four FTDI adapters in node order, --serial and --all took theirs"
