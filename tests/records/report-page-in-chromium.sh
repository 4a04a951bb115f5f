#!/usr/bin/env bash
# t728k-report --html on a shift of runs (three stations, a slow port, a port that
# fails often, two hours without runs), opened in headless Chromium: the page must
# render without a console message (a blocked fetch, a broken style) and hold its charts.
#   report-page-in-chromium.sh REPORT_PROGRAM [SCREENSHOT]
# Exit 77 where Chromium cannot start.
set -euo pipefail
report=$(realpath "$1")
screenshot=${2:-}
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

(cd "$scratch" && "$report" --log runs.jsonl --by port --html page.html)

"${browser[@]}" --enable-logging=stderr --v=0 --window-size=1280,2000 --screenshot="$scratch/page.png" \
  "file://$scratch/page.html" 2>"$scratch/browser.log" >/dev/null
[ -s "$scratch/page.png" ] || { echo "no screenshot"; cat "$scratch/browser.log"; exit 1; }
if grep ':CONSOLE' "$scratch/browser.log"; then
  echo "the page wrote to the console"
  exit 1
fi

"${browser[@]}" --dump-dom "file://$scratch/page.html" 2>/dev/null >"$scratch/dom.html"
for shown in 'class="time"' 'class="station"' 'class="port"' 'class="failure"' 'class="bin"' 'class="slow-port" data-port="line-b 1-3"' '<tr class="total">'; do
  grep -q "$shown" "$scratch/dom.html" || { echo "the page lacks $shown"; exit 1; }
done
[ -z "$screenshot" ] || cp "$scratch/page.png" "$screenshot"
echo "rendered without a console message"
