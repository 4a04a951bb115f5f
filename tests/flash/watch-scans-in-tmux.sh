#!/usr/bin/env bash
# t728k-flash --watch --scan on a real terminal (tmux), scans typed as a keyboard
# scanner types them: nothing echoed into the live display or beside the results, and
# the terminal as it was (echo, canonical mode) after Ctrl+C.
#
#   watch-scans-in-tmux.sh PROGRAM SIM_LIBRARY
#
# Exits 77 (skipped) where there is no tmux.
set -euo pipefail

program=$(realpath "$1") sim_library=$(realpath "$2")
command -v tmux >/dev/null || { echo "SKIPPED: no tmux"; exit 77; }
work=$(mktemp -d)
socket="t728k-scans-$$"
cleanup() {
  tmux -L "$socket" kill-server 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAILED: $*"
  tmux -L "$socket" capture-pane -p -t scans 2>/dev/null || true
  exit 1
}
wait_for() {  # wait_for DESCRIPTION COMMAND...
  local what=$1
  shift
  for _ in $(seq 200); do
    "$@" && return 0
    sleep 0.1
  done
  fail "$what"
}
screen() { tmux -L "$socket" capture-pane -p -t scans; }
records() { [ "$(wc -l <"$work/runs.log" 2>/dev/null || echo 0)" -ge "$1" ]; }
type_scan() { tmux -L "$socket" send-keys -t scans -l "$1"; tmux -L "$socket" send-keys -t scans Enter; }

head -c 256 /dev/urandom >"$work/T728K_01.ccy"
preload=$(ldd "$program" | awk '/libasan|libubsan/ { printf "%s ", $3 }')$sim_library
tmux -L "$socket" new-session -d -s scans -x 120 -y 30 "env -i PATH=/usr/bin:/bin TERM=xterm bash --norc --noprofile"
tmux -L "$socket" send-keys -t scans "cd $work && PS1='$ ' && clear" Enter
tmux -L "$socket" send-keys -t scans "LD_PRELOAD='$preload' T728K_SIM_CLOCK=realtime T728K_SIM_DEVICES='Zelkoran PortLink:PL0001:port=1-1,Zelkoran PortLink:PL0002:port=1-2:plug-at=6' $program --watch --scan required --log runs.log" Enter

wait_for "the first port waits for its scan" bash -c "tmux -L $socket capture-pane -p -t scans | grep -q \"1-1  PL0001  waiting: scan the module's label\""
type_scan M-0001
wait_for "the first module's run on the live display" bash -c "tmux -L $socket capture-pane -p -t scans | grep -q '^1-1  PL0001  M-0001 '"
type_scan M-0002  # during the run: an echo would land in the live display
sleep 0.3
screen | grep -v 'next module: M-0002' | grep -q 'M-0002' && fail "the scan was echoed into the live display"
wait_for "two runs recorded" records 2
screen | grep 'M-000[12]' | grep -vE 'next module: M-0002|PL0001  M-0001|PL0002  M-0002' && fail "a scan was echoed"

tmux -L "$socket" send-keys -t scans C-c
wait_for "the station ended on Ctrl+C" bash -c "tmux -L $socket capture-pane -p -t scans | grep -q '^totals: 2 flashed'"
# An echo moves the cursor under the live display: a blank or stale line stays behind.
shown=$(screen | sed -n '/^waiting for adapters/,/^totals:/p')
grep -q 'elapsed' <<<"$shown" && fail "a live line left behind: a scan was echoed"
grep -q '^$' <<<"$shown" && fail "a blank line left behind: a scan was echoed"
tmux -L "$socket" send-keys -t scans "stty -a >stty.txt" Enter
wait_for "the terminal's settings" test -s "$work/stty.txt"
grep -qE '(^| )echo( |$)' "$work/stty.txt" || fail "echo not restored: $(cat "$work/stty.txt")"
grep -qE '(^| )icanon( |$)' "$work/stty.txt" || fail "canonical mode not restored: $(cat "$work/stty.txt")"
grep -q '"module":"M-0001","scan":"required"' "$work/runs.log" || fail "records: $(cat "$work/runs.log")"
grep -q '"module":"M-0002","scan":"required"' "$work/runs.log" || fail "records: $(cat "$work/runs.log")"
echo "PASSED: scans typed on a terminal, none echoed, the terminal restored after Ctrl+C"
