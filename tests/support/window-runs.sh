# Sourced by the runs of a window program on a virtual X server (tests/e2e,
# tests/windows): the server, and the image file. The sourcing script defines
# `skip` (no server can start here) and `work` (its scratch folder) first.
readonly page_size=256

# A virtual X server of this run's own; skips the run where none can start. The
# display number is drawn at random rather than the lowest free one: a display
# just given up by a test ending beside this one can still be torn down (its
# socket removed, its server answering) after a new server took its number.
# Without -noreset the server resets when its last client leaves (the probe
# below) and drops a client that connected meanwhile: the program at its start.
start_x_server() {
  local display
  for _ in $(seq 5); do
    display=$((100 + RANDOM % 800))
    Xvfb ":$display" -screen 0 1024x768x24 -nolisten tcp -noreset 2>"$work/xvfb.log" &
    xvfb_pid=$!
    export DISPLAY=:$display
    for _ in $(seq 100); do
      kill -0 "$xvfb_pid" 2>/dev/null || break
      # Answering, and this run's own server: its lock file holds its process id. A server
      # that lost the display to another run's leaves the other's id there, and ends.
      xdpyinfo >/dev/null 2>&1 && [ "$(tr -d ' ' <"/tmp/.X$display-lock" 2>/dev/null)" = "$xvfb_pid" ] && return
      sleep 0.1
    done
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
  done
  skip "Xvfb cannot start: $(tail -1 "$work/xvfb.log")"
}

# The image file in the scratch folder: PAGES pages of varied bytes, then
# TAIL bytes of a short last page (0 when not given). Its bytes in `image_bytes`.
write_image() {
  local page_count=$1 tail=${2:-0}
  image_bytes=()
  for ((i = 0; i < page_count * page_size + tail; i++)); do
    image_bytes+=($(((i * 37 + i / page_size) & 0xFF)))
  done
  printf "$(printf '\\x%02x' "${image_bytes[@]}")" >"$work/T728K_01.ccy"
}
