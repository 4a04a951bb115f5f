# Sourced by the runs of t728k-upl.exe under wine: a virtual X server, a wine
# virtual desktop of this run's own on it (wine draws the windows' frames, caption
# and message boxes itself, as Windows does), the program started in a scratch
# folder, and window-probe.exe (WindowProbe.cpp) reading its window through the
# Win32 API. Clicks and keys are real X input (xdotool); colours come from
# screenshots (ImageMagick's import).
#
# The sourcing script sets WINE_RUN, PROGRAM and PROBE first, and may set the window's
# `title` and define `window_painted` (true once the window is drawn: its last part is
# there) for another program than t728k-upl.exe; this sets `work` (a scratch folder
# removed at exit) and ends what it started at exit.

readonly title=${title:-"Zelkoran T728K su Nerix88 UpLoader"}
# The controls' ids (winapp/MainWindow.cpp) and places in the 96-DPI layout.
readonly edit1=1 static_text5=2 static_text2=3 static_text1=4
readonly desktop_size=1024x768

fail() { echo "FAILED${case_name:+ ($case_name)}: $*" >&2; exit 1; }
skip() { echo "SKIPPED: $*"; exit 77; }

for tool in Xvfb xdotool import convert; do
  command -v "$tool" >/dev/null || fail "$tool is missing (scripts/bootstrap installs it)"
done

work=$(mktemp -d)
xvfb_pid="" program_pid="" probe_pid="" helper_pids=()
cleanup() {
  for pid in "$program_pid" "$probe_pid" "${helper_pids[@]}" "$xvfb_pid"; do
    [ -z "$pid" ] || kill "$pid" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT
source "$(dirname "${BASH_SOURCE[0]}")/../support/window-runs.sh"

# Both programs on a virtual desktop named for this run: a desktop left over from an
# earlier run, on a display gone since, is never joined.
use_wine_desktop() {
  local desktop="t728k-$$-$RANDOM"
  cat >"$work/desktop.reg" <<REG
REGEDIT4

[HKEY_CURRENT_USER\\Software\\Wine\\AppDefaults\\$(basename "$PROGRAM")\\Explorer]
"Desktop"="$desktop"

[HKEY_CURRENT_USER\\Software\\Wine\\AppDefaults\\$(basename "$PROBE")\\Explorer]
"Desktop"="$desktop"

[HKEY_CURRENT_USER\\Software\\Wine\\Explorer\\Desktops]
"$desktop"="$desktop_size"
REG
  # Its output in a file: a wine server that this starts keeps the streams it was given.
  (cd "$work" && "$WINE_RUN" regedit /S desktop.reg >"$work/regedit.log" 2>&1) || fail "cannot set up the wine desktop"
}

start_probe() {
  mkfifo "$work/probe.in" "$work/probe.out"
  "$WINE_RUN" "$PROBE" <"$work/probe.in" >"$work/probe.out" 2>"$work/probe.log" &
  probe_pid=$!
  exec {probe_in}>"$work/probe.in" {probe_out}<"$work/probe.out"
}

# Sends the probe COMMAND; its answer in `answer`.
ask() {
  echo "$1" >&"$probe_in"
  IFS= read -r -t 120 answer <&"$probe_out" || fail "the probe did not answer \"$1\": $(cat "$work/probe.log")"
  answer=${answer%$'\r'}
}

# A field NAME=VALUE of the last answer (values without blanks, or a quoted text).
field() {
  local name=$1
  if [[ $answer =~ (^| )$name=\"(([^\"\\]|\\.)*)\" ]]; then
    printf '%s' "${BASH_REMATCH[2]}"
  elif [[ $answer =~ (^| )$name=([^ ]*) ]]; then
    printf '%s' "${BASH_REMATCH[2]}"
  fi
}

# Starts the program in the scratch folder with the environment given as arguments
# (NAME=VALUE...), then the program's own arguments after "--"; waits for its window.
# Sets client_x, client_y, client_w, client_h (the client area on the screen), `outer`
# (the window's frame: X,Y,W,H) and `screen` (the work area of its monitor).
start_program() {
  local environment=()
  while [ $# -gt 0 ] && [ "$1" != -- ]; do environment+=("$1"); shift; done
  [ "${1:-}" != -- ] || shift
  rm -f "$work/transcript"
  (cd "$work" && exec env "${environment[@]}" "$WINE_RUN" "$PROGRAM" "$@" >"$work/program.log" 2>&1) &
  program_pid=$!
  ask "window 60 $title"
  [ "$answer" != none ] || fail "no window \"$title\" within 60 s: $(cat "$work/program.log")"
  local client
  client=$(field client) outer=$(field outer) screen=$(field screen)
  IFS=, read -r client_x client_y client_w client_h <<<"$client"
  # Shown is not yet painted.
  for _ in $(seq 100); do
    screenshot
    ! window_painted || return 0
    sleep 0.1
  done
  fail "the window is not painted within 10 s"
}

# t728k-upl.exe's: the buttons' captions come last.
if ! declare -F window_painted >/dev/null; then
  window_painted() {
    [ "$(count_pixels 426 44 61 20 lime)" -ge 20 ] && [ "$(count_pixels 164 42 87 20 lime)" -ge 20 ] &&
      [ "$(count_pixels 14 42 87 20 lime)" -ge 20 ]
  }
fi

# Clicks the middle of the control ID, or the client point X Y.
click_control() {
  ask "controls"
  local line rect x y w h
  while [ "$answer" != end ]; do
    if [ "$(field id)" = "$1" ]; then
      rect=$(field rect)
    fi
    IFS= read -r -t 30 line <&"$probe_out"
    answer=${line%$'\r'}
  done
  [ -n "$rect" ] || fail "no control $1"
  IFS=, read -r x y w h <<<"$rect"
  click_at $((x + w / 2)) $((y + h / 2))
}
# Two clicks on one place within the double-click time make a double click, whose
# second press is no click: a click on the place of the last one waits that time out.
readonly double_click_ms=500
last_click_at="" last_click_ms=0
click_at() {
  local now
  now=$(date +%s%3N)
  if [ "$last_click_at" = "$1 $2" ] && ((now - last_click_ms <= double_click_ms)); then
    sleep "0.$(printf '%03d' $((double_click_ms + 1 - (now - last_click_ms))))"
  fi
  xdotool mousemove $((client_x + $1)) $((client_y + $2)) click 1
  last_click_at="$1 $2" last_click_ms=$(date +%s%3N)
}

# Waits up to SECONDS for the status field to read TEXT; fails on a message box unless
# the caller expects one (`allow_box`), in which case `box_shown` says whether one is up.
wait_for_status() {
  local text=$1 seconds=$2
  ask "wait-text $edit1 $seconds $text"
  status=$(field value) box_shown=$(field box)
  if [ "$box_shown" = 1 ] && [ "${allow_box:-no}" != yes ]; then
    ask "box 0"
    fail "a message box while waiting for \"$text\": $answer"
  fi
  [ "$box_shown" = 1 ] || [ "$status" = "$text" ] || fail "the status field reads \"$status\", not \"$text\" after $seconds s"
}

# The control ID's text, into `control_text`.
control_text() {
  ask "text $1"
  control_text=$(field value)
}

# A screenshot of the client area, as one "X,Y R,G,B" line per pixel in `$work/shot.txt`.
screenshot() {
  import -window root -depth 8 "$work/shot.png"
  convert "$work/shot.png" -crop "${client_w}x${client_h}+${client_x}+${client_y}" +repage -depth 8 txt:- |
    awk 'NR > 1 { sub(":", "", $1); c = $2; gsub(/[()]/, "", c); split(c, v, ","); print $1, v[1] "," v[2] "," v[3] }' \
      >"$work/shot.txt"
}

# The colours of the last screenshot at the client points "X,Y"..., one a line.
colours_at() {
  awk -v points="$*" '
    BEGIN { n = split(points, p, " "); for (i = 1; i <= n; i++) wanted[p[i]] = i }
    ($1 in wanted) { found[wanted[$1]] = $2 }
    END { for (i = 1; i <= n; i++) print (i in found ? found[i] : "none") }' "$work/shot.txt"
}

# How many pixels of the last screenshot in the client rectangle X Y W H match the test
# COLOUR: lime, red, aqua, teal, dark (every channel below 64) or an exact "R,G,B".
count_pixels() {
  awk -v x0="$1" -v y0="$2" -v w="$3" -v h="$4" -v want="$5" '
    {
      split($1, xy, ","); if (xy[1] < x0 || xy[1] >= x0 + w || xy[2] < y0 || xy[2] >= y0 + h) next
      split($2, c, ",")
      if (want == "lime") hit = c[1] < 64 && c[2] >= 128 && c[3] < 64
      else if (want == "red") hit = c[1] >= 128 && c[2] < 64 && c[3] < 64
      else if (want == "aqua") hit = $2 == "0,255,255"
      else if (want == "teal") hit = $2 == "0,128,128"
      else if (want == "dark") hit = c[1] < 64 && c[2] < 64 && c[3] < 64
      else hit = $2 == want
      n += hit
    }
    END { print n + 0 }' "$work/shot.txt"
}

# How many driver calls OPERATION (FT_Close...) the simulated adapter logged.
calls_of() { grep -c "^$1(" "$work/transcript" 2>/dev/null || true; }

# Waits for the program to end; its exit status must be 0.
expect_exit_zero() {
  ask "gone 30"
  [ "$answer" = gone ] || fail "the window is still there 30 s later"
  local exit_status=0
  wait "$program_pid" || exit_status=$?
  program_pid=""
  [ "$exit_status" -eq 0 ] || fail "exit status $exit_status: $(cat "$work/program.log")"
}
