# Sourced by the runs on emulated USB hardware (umockdev): the adapters of
# adapters.umockdev in a testbed, a boot loader played byte for byte by an
# umockdev script on the far end of an adapter's tty, and the lock folder a
# scratch folder of the run's own.
#
# The sourcing script sets `scenario` and `program` first; this sets `work` (a
# scratch folder removed at exit) unless the window's runs (window-on-xvfb.sh,
# sourced first) have set it, and their `fail`, `page_size` and `write_image`.

readonly database=$(realpath "$(dirname "${BASH_SOURCE[0]}")/adapters.umockdev")
[ -v page_size ] || readonly page_size=256

declare -F fail >/dev/null || fail() { echo "FAILED ($scenario): $*" >&2; exit 1; }

command -v umockdev-run >/dev/null || fail "umockdev-run is missing (scripts/bootstrap installs it)"

if [ -z "${work:-}" ]; then
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
fi
export T728K_LOCK_DIR=$work/locks
mkdir "$T728K_LOCK_DIR"
unset LD_PRELOAD T728K_PORTS

# An instrumented program needs its sanitizer runtime ahead of umockdev's preload
# library, which umockdev-run itself (not instrumented) names in LD_PRELOAD.
sanitizer_runtime=$(ldd "$program" | awk '/libasan|libubsan/ { printf "%s:", $3 }')
in_testbed_preload="${sanitizer_runtime}libumockdev-preload.so.0"

# Runs COMMAND... in a testbed of the adapters, with umockdev-run's OPTIONS
# (e.g. -s /dev/ttyUSB0=SCRIPT) before "--":  in_testbed [OPTIONS] -- COMMAND...
# A command the testbed's programs run themselves takes the preload from
# $in_testbed_preload.
in_testbed() {
  local options=()
  while [ "$1" != -- ]; do options+=("$1"); shift; done
  shift
  umockdev-run -d "$database" "${options[@]}" -- env LD_PRELOAD="$in_testbed_preload" "$@"
}

# The image file in the scratch folder: PAGES pages of random bytes, then TAIL
# bytes of a short last page that is never sent.
declare -F write_image >/dev/null || write_image() {
  local pages=$1 tail=$2
  head -c $((pages * page_size + tail)) /dev/urandom >"$work/T728K_01.ccy"
}

# The two's complement of the 8-bit sum of the hex-coded bytes in $1.
checksum() {
  local hex=$1 sum=0
  for ((i = 0; i < ${#hex}; i += 2)); do sum=$((sum + 16#${hex:i:2})); done
  printf '%02x' $(((-sum) & 0xFF))
}

# An umockdev script of the boot loader taking the image's whole pages, for the
# program on the near end: what it must write ("w") and what it reads ("r").
# FAULT: none, wrong-identity (answers "T728K2" and nothing more) or
# corrupt-readback (the tenth byte read back differs).
write_boot_loader_script() {
  local fault=$1 pages hex count
  pages=$(($(stat -c %s "$work/T728K_01.ccy") / page_size))
  hex=$(head -c $((pages * page_size)) "$work/T728K_01.ccy" | od -An -v -tx1 | tr -d ' \n')
  {
    echo "w 0 MyBoot"
    if [ "$fault" = wrong-identity ]; then
      echo "r 0 T728K2"
      return
    fi
    echo "r 0 T728K1"
    count=$(printf '%02x%02x' $((pages >> 8)) $((pages & 0xFF)))
    echo "w 0 $count$(checksum "$count")"
    echo "r 0 O"
    for ((page = 0; page < pages; page++)); do
      local bytes=${hex:page * 2 * page_size:2 * page_size}
      echo "w 0 $bytes$(checksum "$bytes")"
      echo "r 0 O"
    done
    echo "w 0 R"
    [ "$fault" != corrupt-readback ] || hex=${hex:0:18}$(printf '%02x' $(((16#${hex:18:2} + 1) & 0xFF)))${hex:20}
    echo "r 0 $hex"
  } >"$work/boot-loader.script"
}
