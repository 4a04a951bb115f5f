# Sourced by the end-to-end runs: a virtual X server, the image file, and the
# program's window driven with real X input and read from outside the process:
# the status text (copied from the status field), its colour (from a
# screenshot), a message box, and the exit status after Exit.
#
# The sourcing script sets `scenario` first; this sets `work` (a scratch folder
# removed at exit) and ends every process named in `program_pid` and
# `helper_pids` at exit.

readonly title="Zelkoran T728K su Nerix88 UpLoader"
# Places inside the window's client area (the layout of app/MainWindow): the middle
# of Connect, Send File and Exit, and the text area of the status field.
readonly connect_at="57 52" send_file_at="207 52" exit_at="456 54"
readonly status_x=14 status_y=14 status_width=137 status_height=17
readonly lime=0,255,0 red=255,0,0

fail() { echo "FAILED ($scenario): $*" >&2; exit 1; }
skip() { echo "SKIPPED ($scenario): $*"; exit 77; }

for tool in Xvfb xdotool xclip import; do
  command -v "$tool" >/dev/null || fail "$tool is missing (scripts/bootstrap installs it)"
done

work=$(mktemp -d)
xvfb_pid="" program_pid="" helper_pids=()
cleanup() {
  for pid in "$program_pid" "${helper_pids[@]}" "$xvfb_pid"; do
    [ -z "$pid" ] || kill "$pid" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT

source "$(dirname "${BASH_SOURCE[0]}")/../support/window-runs.sh"

# Waits for the window titled TITLE (default: the uploader's) of the program started
# as `program_pid`; sets `window` and X, Y, WIDTH, HEIGHT (its client area on the screen).
find_window() {
  local wanted=${1:-$title}
  window=""
  for _ in $(seq 100); do
    window=$(xdotool search --onlyvisible --name "^$wanted\$" 2>/dev/null | head -1) && [ -n "$window" ] && break
    kill -0 "$program_pid" 2>/dev/null || fail "the program ended at start: $(cat "$work/program.log")"
    sleep 0.1
  done
  [ -n "$window" ] || fail "no window \"$wanted\" within 10 s"
  eval "$(xdotool getwindowgeometry --shell "$window")"
}

# With no window manager the keyboard goes to the window under the pointer.
click() { xdotool mousemove --window "$window" $1 click 1; }
point_at_status() { xdotool mousemove --window "$window" $((status_x + 20)) $((status_y + 8)); }

status_text() {
  point_at_status
  xdotool key ctrl+a ctrl+c
  sleep 0.1
  xclip -o -selection clipboard 2>/dev/null || true
  xdotool key End  # no selection left over the text colour
}

message_box() { xdotool search --onlyvisible --name '^Error$' 2>/dev/null | head -1 || true; }

# Waits up to SECONDS for the status field to show TEXT, closing any message
# box on the way; sets `status` and `box_seen` (yes or no).
wait_for_status() {
  local text=$1 seconds=$2
  box_seen=no status=""
  for _ in $(seq $((seconds * 2))); do
    sleep 0.5
    if box_window=$(message_box) && [ -n "$box_window" ]; then
      box_seen=yes
      xdotool mousemove --window "$box_window" 20 20 key Return
      continue
    fi
    status=$(status_text)
    [ "$status" = "$text" ] && return
  done
  fail "the status field shows \"$status\", expected \"$text\""
}

# Shades of lime or red (the text is antialiased on black) in the status field.
count_text_pixels() {
  import -window root -crop "${status_width}x${status_height}+$((X + status_x))+$((Y + status_y))" -depth 8 txt:- |
    awk -v want="$1" '
      NR > 1 {
        colour = $4
        if (colour == "lime") colour = "srgb(0,255,0)"
        if (colour == "red") colour = "srgb(255,0,0)"
        if (colour !~ /^srgb\(/) next
        gsub(/[srgb()]/, "", colour); split(colour, c, ",")
        if (want == "0,255,0" && c[1] == 0 && c[3] == 0 && c[2] >= 128) n++
        if (want == "255,0,0" && c[2] == 0 && c[3] == 0 && c[1] >= 128) n++
      }
      END { print n + 0 }'
}

# The status text is drawn in COLOUR ($lime or $red) and in no other.
check_status_colour() {
  local colour=$1 other
  other=$([ "$colour" = "$lime" ] && echo "$red" || echo "$lime")
  point_at_status
  sleep 0.3
  local wanted_pixels other_pixels
  wanted_pixels=$(count_text_pixels "$colour")
  other_pixels=$(count_text_pixels "$other")
  [ "$wanted_pixels" -ge 10 ] && [ "$other_pixels" -eq 0 ] ||
    fail "status text pixels: $wanted_pixels of ($colour), $other_pixels of ($other)"
}

# Clicks Exit; the program must end within 10 s with exit status 0.
exit_through_window() {
  click "$exit_at"
  for _ in $(seq 100); do
    kill -0 "$program_pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$program_pid" 2>/dev/null && fail "the program is still running 10 s after Exit"
  local exit_status=0
  wait "$program_pid" || exit_status=$?
  program_pid=""
  [ "$exit_status" -eq 0 ] || fail "exit status $exit_status: $(cat "$work/program.log")"
}
