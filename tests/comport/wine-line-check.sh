#!/bin/sh
# Checks the Windows serial driver under wine: LineCheck.cpp drives COM5, which
# wine maps to a pseudo-terminal where PtyHolder.py plays the adapter. SetupAPI
# describes no adapters under wine, so the port is named in T728K_PORTS.
#
#   tests/comport/wine-line-check.sh DIR
#
# DIR holds usbdriver_serial.dll and comport_line_check.exe. Uses $WINEPREFIX when
# it names a prepared prefix, else prepares a throwaway one (about 30 s).
set -eu
dir=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
export WINEDEBUG=-all

scratch=$(mktemp -d)
holder=
cleanup() {
    [ -z "$holder" ] || kill "$holder" 2>/dev/null || true
    rm -rf "$scratch"
}
trap cleanup EXIT

if [ -z "${WINEPREFIX:-}" ] || [ ! -d "$WINEPREFIX/dosdevices" ]; then
    export WINEPREFIX="$scratch/prefix"
    wine wineboot -i >/dev/null 2>&1
fi
link="$WINEPREFIX/dosdevices/com5"
rm -f "$link"

python3 "$here/PtyHolder.py" "$link" >"$scratch/holder.out" &
holder=$!
for _ in $(seq 50); do
    grep -q ready "$scratch/holder.out" 2>/dev/null && break
    sleep 0.1
done

cd "$dir"
T728K_PORTS="COM5=Zelkoran PortLink=PL0001" timeout 60 wine comport_line_check.exe
status=$?
rm -f "$link"
exit $status
