# Sourced by the runs of t728k-station.exe under wine, after window-on-wine.sh: the
# station window's control ids and colours, and its tiles and bar as window-probe.exe
# reads them. The sourcing script sets WINE_RUN, PROGRAM and PROBE first.

title=${title:-"T728K station: T728K_01.ccy"}
# The controls' ids (winstation/TopBar.h, then the notices').
readonly line_label=1 image_label=2 digest_field=3 released_label=4 totals=6 start_all=7 auto_start=8 database=9
readonly scan_mode=10 scan_field=11 scan_note=12 notices=13
readonly window_grey=239,239,239
window_painted() { [ "$(count_pixels 0 0 8 8 "$window_grey")" -ge 60 ]; }
source "$(dirname "${BASH_SOURCE[0]}")/window-on-wine.sh"

expect() { [ "$2" = "$3" ] || fail "$1: \"$2\", expected \"$3\""; }

# The control ID's text and whether it is shown, into `control_text` and `control_shown`.
read_control() {
  ask controls
  local line
  control_text="" control_shown=0
  while [ "$answer" != end ]; do
    if [ "$(field id)" = "$1" ]; then
      control_text=$(field text) control_shown=$((((16#$(field style)) >> 28) & 1))
    fi
    IFS= read -r -t 30 line <&"$probe_out"
    answer=${line%$'\r'}
  done
}

# The tiles, in the window's order: "TEXT@X,Y,W,H" each, in `tiles` (client pixels).
read_tiles() {
  tiles=()
  ask controls
  local line
  while [ "$answer" != end ]; do
    [ "$(field class)" != T728KStationTile ] || tiles+=("$(field text)@$(field rect)")
    IFS= read -r -t 30 line <&"$probe_out"
    answer=${line%$'\r'}
  done
}
tile_texts() { printf '%s\n' "${tiles[@]%@*}" | sort | paste -sd '|'; }

# Waits up to SECONDS for the tiles to read EXPECTED ("TEXT|TEXT...", in port order).
wait_for_tiles() {
  local expected=$1 seconds=$2 deadline
  deadline=$(($(date +%s) + seconds))
  while :; do
    read_tiles
    [ "$(tile_texts)" != "$expected" ] || return 0
    [ "$(date +%s)" -lt "$deadline" ] || fail "the tiles read \"$(tile_texts)\", expected \"$expected\" after $seconds s"
    sleep 0.2
  done
}

# The rectangle X Y W H of the tile whose text starts with PORT.
tile_rect() {
  local tile
  for tile in "${tiles[@]}"; do
    [[ $tile != "$1 "* ]] || { tr , ' ' <<<"${tile#*@}"; return; }
  done
  fail "no tile for $1"
}

# Starts the waiting tile of PORT by Return on it, once the tiles were read.
start_by_return() {
  local x y w h
  read -r x y w h <<<"$(tile_rect "$1")"
  click_at $((x + w / 2)) $((y + h / 2))
  xdotool key Return
}

# Waits up to 60 s for the control ID's text to match the glob PATTERN.
wait_for_text() {
  local id=$1 pattern=$2 deadline=$(($(date +%s) + 60))
  while read_control "$id"; [[ $control_text != $pattern ]]; do
    [ "$(date +%s)" -lt "$deadline" ] || fail "control $id reads \"$control_text\" 60 s on, not $pattern"
    sleep 0.2
  done
}
