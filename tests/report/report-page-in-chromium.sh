#!/usr/bin/env bash
# t728k-report --html on a shift of runs (three stations, a slow port, a port that
# fails often, two hours without runs), opened in headless Chromium: the page must
# render without a console message (a blocked fetch, a broken style) and hold its charts.
# Then six stations' runs over 2, 60 and 300 days, charted by the hour, day and week.
#   report-page-in-chromium.sh REPORT_PROGRAM [DOCS]
# With DOCS, the screenshots go there: report.png, report-2-days.png, report-60-days.png,
# report-300-days.png. Exit 77 where Chromium cannot start.
set -euo pipefail
report=$(realpath "$1")
docs=${2:-}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
browser=(chromium --headless --disable-gpu --no-sandbox --user-data-dir="$scratch/profile")

"${browser[@]}" --dump-dom about:blank >/dev/null 2>&1 || { echo "chromium cannot start here"; exit 77; }

# 06:00 to 15:00 UTC, no runs at 10:00 and 11:00; line-b 1-3 takes longer, line-a 1-2 fails often.
awk 'BEGIN {
  srand(7); n = 0
  split("line-a line-b rework", stations, " ")
  for (hour = 6; hour < 16; ++hour) {
    if (hour == 10 || hour == 11) continue
    for (s = 1; s <= 3; ++s) for (p = 1; p <= (s == 3 ? 2 : 4); ++p) for (k = 0; k < 5; ++k) {
      port = "1-" p; r = rand()
      result = "flashed"; status = "Memory Flashed"
      if (s == 1 && p == 2 && r < 0.35) { result = "failed"; status = "BootError4" }
      else if (r < 0.05) { result = "failed"; status = "Error No Header" }
      else if (r < 0.07) { result = "failed"; status = "Error On Verify Comp" }
      else if (r < 0.09) { result = "cancelled"; status = "Status Ok" }
      seconds = (s == 2 && p == 3 ? 13.8 : 10.4) + rand() * 0.8
      printf "{\"id\":\"00000000-0000-4000-8000-%012d\",\"time\":\"2026-12-12T%02d:%02d:%02d.000Z\",\"station\":\"%s\",\"port\":\"%s\",\"adapter\":{\"index\":%d,\"serial\":\"PL%04d\",\"description\":\"Zelkoran PortLink\",\"node\":null},\"image\":{\"path\":\"T728K_01.ccy\",\"bytes\":4096,\"pages\":16,\"sha256\":\"%s\"},\"result\":\"%s\",\"status\":\"%s\",\"message\":null,\"seconds\":%.3f}\n", \
        ++n, hour, k * 11 + p, s * 7, stations[s], port, p - 1, s * 10 + p, "2bf9befbf77eeec023140fd1732e7a5a3b7bbece672f36d76718ba3df58b10bc", result, status, seconds
    }
  }
}' >"$scratch/runs.jsonl"

# A page rendered without a console message into $scratch/NAME.png, its DOM in $scratch/NAME.dom.
render() {
  "${browser[@]}" --enable-logging=stderr --v=0 --window-size="$2" --screenshot="$scratch/$1.png" \
    "file://$scratch/$1.html" 2>"$scratch/browser.log" >/dev/null
  [ -s "$scratch/$1.png" ] || { echo "$1: no screenshot"; cat "$scratch/browser.log"; exit 1; }
  if grep ':CONSOLE' "$scratch/browser.log"; then
    echo "$1: the page wrote to the console"
    exit 1
  fi
  "${browser[@]}" --dump-dom "file://$scratch/$1.html" 2>/dev/null >"$scratch/$1.dom"
}

(cd "$scratch" && "$report" --log runs.jsonl --by port --html report.html)
render report 1280,2000
for shown in 'class="time"' 'class="station"' 'class="port"' 'class="failure"' 'class="bin"' 'class="slow-port" data-port="line-b 1-3"' '<tr class="total">'; do
  grep -q "$shown" "$scratch/report.dom" || { echo "the page lacks $shown"; exit 1; }
done

# 20,000 runs over DAYS from 2026-03-02 at random times, none on every seventeenth day;
# line-b 1-2 fails often.
for days in 2 60 300; do
  awk -v days="$days" 'BEGIN {
    srand(11); start = 1772409600
    split("line-a line-b line-c line-d rework bench", stations, " ")
    for (n = 1; n <= 20000; ++n) {
      t = start + int(rand() * days * 86400)
      if (days > 2 && int((t - start) / 86400) % 17 == 5) continue
      s = 1 + int(rand() * 6); p = 1 + int(rand() * 4); r = rand()
      result = "flashed"; status = "Memory Flashed"
      if (s == 2 && p == 2 && r < 0.3) { result = "failed"; status = "BootError4" }
      else if (r < 0.04) { result = "failed"; status = "Error No Header" }
      else if (r < 0.06) { result = "cancelled"; status = "Status Ok" }
      printf "{\"id\":\"00000000-0000-4000-8000-%012d\",\"time\":\"%s.000Z\",\"station\":\"%s\",\"port\":\"1-%d\",\"adapter\":{\"index\":%d,\"serial\":\"PL%04d\",\"description\":\"Zelkoran PortLink\",\"node\":null},\"image\":{\"path\":\"T728K_01.ccy\",\"bytes\":4096,\"pages\":16,\"sha256\":\"2bf9befbf77eeec023140fd1732e7a5a3b7bbece672f36d76718ba3df58b10bc\"},\"result\":\"%s\",\"status\":\"%s\",\"message\":null,\"seconds\":%.3f}\n", \
        n, strftime("%Y-%m-%dT%H:%M:%S", t, 1), stations[s], p, p - 1, s * 10 + p, result, status, 10.4 + rand()
    }
  }' >"$scratch/days-$days.jsonl"
  (cd "$scratch" && "$report" --log "days-$days.jsonl" --html "report-$days-days.html")
  render "report-$days-days" 1280,900
  grep -q 'class="time-label"' "$scratch/report-$days-days.dom" || { echo "$days days: no time axis"; exit 1; }
  if grep -q 'not in this chart' "$scratch/report-$days-days.dom"; then
    echo "$days days: runs left out of the chart"
    exit 1
  fi
done

if [ -n "$docs" ]; then
  cp "$scratch"/report.png "$scratch"/report-{2,60,300}-days.png "$docs/"
fi
echo "rendered without a console message"
