#!/usr/bin/env bash
# Drives the built program through its real window on a virtual X server, with
# the simulated adapter preloaded: clicks Connect and Send File with real X
# input, waits for the end, and checks from outside the process the status
# text (copied from the status field), its colour (from a screenshot), the
# frames the adapter took (its transcript) and the exit status after Exit.
#
#   upload-through-window.sh PROGRAM SIM_LIBRARY success|wrong-identity|readback-mismatch
#
# Exits 77 (skipped) only when no virtual X server can run here.
set -euo pipefail

program=$(realpath "$1") sim_library=$(realpath "$2") scenario=$3

readonly title="Zelkoran T728K su Nerix88 UpLoader"
readonly pages=3
readonly page_size=256
# Places inside the window's client area (the layout of Mainunit1): the middle
# of Connect, Send File and Exit, and the text area of the status field.
readonly connect_at="57 52" send_file_at="207 52" exit_at="456 54"
readonly status_x=14 status_y=14 status_width=137 status_height=17
readonly lime=0,255,0 red=255,0,0

case $scenario in
  success)           fault="";                 expected_status="Memory Flashed";       colour=$lime; box=no;  all_frames=yes ;;
  wrong-identity)    fault=wrong-identity;     expected_status="Error No Header";      colour=$red;  box=yes; all_frames=no ;;
  readback-mismatch) fault=corrupt-readback;   expected_status="Error On Verify Comp"; colour=$red;  box=no;  all_frames=yes ;;
  *) echo "unknown scenario $scenario" >&2; exit 2 ;;
esac

fail() { echo "FAILED ($scenario): $*" >&2; exit 1; }
skip() { echo "SKIPPED ($scenario): $*"; exit 77; }

for tool in Xvfb xdotool xclip import; do
  command -v "$tool" >/dev/null || fail "$tool is missing (scripts/bootstrap installs it)"
done

work=$(mktemp -d)
xvfb_pid="" program_pid=""
cleanup() {
  [ -z "$program_pid" ] || kill "$program_pid" 2>/dev/null || true
  [ -z "$xvfb_pid" ] || kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# ---- A virtual X server on a free display ------------------------------------
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 100); do
  [ -s "$work/display" ] && break
  kill -0 "$xvfb_pid" 2>/dev/null || skip "Xvfb cannot start: $(tail -1 "$work/xvfb.log")"
  sleep 0.1
done
[ -s "$work/display" ] || skip "Xvfb gave no display within 10 s"
export DISPLAY=:$(cat "$work/display")

# ---- The image: three pages of varied bytes ------------------------------------
image_bytes=()
for ((i = 0; i < pages * page_size; i++)); do
  image_bytes+=($(((i * 37 + i / page_size) & 0xFF)))
done
printf "$(printf '\\x%02x' "${image_bytes[@]}")" >"$work/T728K_01.ccy"

# ---- The program, on the simulated adapter paced in real time ------------------
# An instrumented program needs its sanitizer runtime ahead of the preloaded library.
preload=$(ldd "$program" | awk '/libasan|libubsan/ { printf "%s ", $3 }')$sim_library
(cd "$work" && LD_PRELOAD=$preload T728K_SIM_CLOCK=realtime T728K_SIM_FAULT=$fault \
  T728K_SIM_LOG="$work/transcript" exec "$program" >"$work/program.log" 2>&1) &
program_pid=$!

window=""
for _ in $(seq 100); do
  window=$(xdotool search --onlyvisible --name "^$title\$" 2>/dev/null | head -1) && [ -n "$window" ] && break
  kill -0 "$program_pid" 2>/dev/null || fail "the program ended at start: $(cat "$work/program.log")"
  sleep 0.1
done
[ -n "$window" ] || fail "no window \"$title\" within 10 s"
eval "$(xdotool getwindowgeometry --shell "$window")"  # X, Y: the client area on the screen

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

# ---- Connect, Send File, wait for the end --------------------------------------
click "$connect_at"
for _ in $(seq 50); do
  grep -q '^FT_SetFlowControl' "$work/transcript" 2>/dev/null && break
  sleep 0.1
done
grep -q '^FT_SetFlowControl' "$work/transcript" || fail "Connect did not configure the adapter"
click "$send_file_at"

box_seen=no status=""
for _ in $(seq 120); do
  sleep 0.5
  if box_window=$(message_box) && [ -n "$box_window" ]; then
    box_seen=yes
    xdotool mousemove --window "$box_window" 20 20 key Return
    continue
  fi
  status=$(status_text)
  [ "$status" = "$expected_status" ] && break
done
[ "$status" = "$expected_status" ] || fail "the status field shows \"$status\", expected \"$expected_status\""
[ "$box_seen" = "$box" ] || fail "message box seen: $box_seen, expected: $box"

# ---- The colour of the status text ---------------------------------------------
other=$([ "$colour" = "$lime" ] && echo "$red" || echo "$lime")
point_at_status
sleep 0.3
wanted_pixels=$(count_text_pixels "$colour")
other_pixels=$(count_text_pixels "$other")
[ "$wanted_pixels" -ge 10 ] && [ "$other_pixels" -eq 0 ] ||
  fail "status text pixels: $wanted_pixels of ($colour), $other_pixels of ($other)"

# ---- The frames the adapter took ------------------------------------------------
expected_frames=("MyBoot")
if [ "$all_frames" = yes ]; then
  expected_frames+=("$(printf '%02x%02x%02x' 0 $pages $(((-pages) & 0xFF)))")
  for ((page = 0; page < pages; page++)); do
    sum=0
    for ((i = page * page_size; i < (page + 1) * page_size; i++)); do
      expected_frames+=("$(printf '%02x' "${image_bytes[i]}")")
      sum=$((sum + image_bytes[i]))
    done
    expected_frames+=("$(printf '%02x' $(((-sum) & 0xFF)))")
  done
  expected_frames+=("R")
fi
mapfile -t sent < <(sed -n 's/^> //p' "$work/transcript")
for ((i = 0; i < ${#sent[@]} || i < ${#expected_frames[@]}; i++)); do
  [ "${sent[i]-<none>}" = "${expected_frames[i]-<none>}" ] ||
    fail "frame $i was \"${sent[i]-<none>}\", expected \"${expected_frames[i]-<none>}\""
done

# ---- Exit ------------------------------------------------------------------------
click "$exit_at"
for _ in $(seq 100); do
  kill -0 "$program_pid" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$program_pid" 2>/dev/null && fail "the program is still running 10 s after Exit"
exit_status=0
wait "$program_pid" || exit_status=$?
program_pid=""
[ "$exit_status" -eq 0 ] || fail "exit status $exit_status: $(cat "$work/program.log")"
echo "PASSED ($scenario): \"$status\" in ($colour), ${#sent[@]} frames, exit status 0"
