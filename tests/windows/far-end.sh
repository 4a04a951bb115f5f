# Sourced by the runs over a COM port under wine: the Linux build's emulated boot
# loader on the far end of a pseudo-terminal, which a COM port of the wine prefix
# links to. The sourcing script defines `fail` and `work` (its scratch folder) and
# ends `far_end_pid` at exit, when it is set.

# Starts PTY_BOOT_LOADER, storing what it is flashed with in $work/stored, and points
# the prefix's COM port link LINK ($WINEPREFIX/dosdevices/comN) at its pty.
start_far_end() {
  local program=$1 link=$2 pty
  "$program" --stored "$work/stored" >"$work/far-end.out" 2>"$work/far-end.log" &
  far_end_pid=$!
  for _ in $(seq 50); do
    [ -s "$work/far-end.out" ] && break
    sleep 0.1
  done
  pty=$(head -1 "$work/far-end.out")
  [ -c "$pty" ] || fail "the far end named no pty: $(cat "$work/far-end.log")"
  ln -sfn "$pty" "$link"
}

# Ends the far end, which must end well and have stored exactly the first BYTES of the image.
expect_far_end_stored() {
  local bytes=$1 status=0
  kill -TERM "$far_end_pid"
  wait "$far_end_pid" || status=$?
  far_end_pid=
  [ "$status" -eq 0 ] || fail "the far end ended with status $status: $(cat "$work/far-end.log")"
  head -c "$bytes" "$work/T728K_01.ccy" >"$work/expected"
  cmp "$work/expected" "$work/stored" ||
    fail "the far end stored $(stat -c %s "$work/stored") bytes, not the $bytes of the whole pages"
}
