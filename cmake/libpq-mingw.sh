#!/usr/bin/env bash
# libpq for the Windows programs, from Debian's own source package of PostgreSQL 15:
# fetched with apt-get source (the machine's package sources, read as deb-src through
# apt's options: nothing of the system's apt setup changes), cross-built with MinGW-w64
# without TLS, readline, zlib or ICU, and kept as static archives in FOLDER
# (lib/libpq.a, lib/libpgcommon.a, lib/libpgport.a, include/), once: a FOLDER that has
# them is only named. Prints the version.
set -euo pipefail
folder=$(realpath -m "$1")
jobs=${2:-2}
mingw=x86_64-w64-mingw32

if [ -f "$folder/VERSION" ]; then
  echo "windows: libpq $(cat "$folder/VERSION") in $folder (built before)"
  exit 0
fi
rm -rf "$folder/source" "$folder/lib" "$folder/include"
mkdir -p "$folder/apt/parts" "$folder/apt/lists/partial" "$folder/apt/cache/archives/partial" "$folder/source"

# The machine's own sources, as source packages, in lists of this folder's own.
for sources in /etc/apt/sources.list.d/*.sources; do
  [ -f "$sources" ] && sed 's/^Types: deb$/Types: deb-src/' "$sources" >"$folder/apt/parts/$(basename "$sources")"
done
if [ -f /etc/apt/sources.list ]; then
  sed -n 's/^deb /deb-src /p' /etc/apt/sources.list >"$folder/apt/parts/sources.list"
fi
apt=(apt-get -qq -o Dir::Etc::SourceList=/dev/null -o "Dir::Etc::SourceParts=$folder/apt/parts"
  -o "Dir::State::Lists=$folder/apt/lists" -o "Dir::Cache=$folder/apt/cache" -o Debug::NoLocking=true)
"${apt[@]}" update
(cd "$folder/source" && "${apt[@]}" source postgresql-15 >"$folder/source.log" 2>&1) ||
  { tail -n 30 "$folder/source.log" >&2; exit 1; }
tree=$(find "$folder/source" -mindepth 1 -maxdepth 1 -type d -name 'postgresql-15-*')
[ -n "$tree" ] || { echo "windows: apt-get source postgresql-15 gave no source tree" >&2; exit 1; }
version=$(dpkg-parsechangelog -l "$tree/debian/changelog" -S Version)
echo "windows: building libpq $version (Debian's postgresql-15) in $folder"

(cd "$tree" && ./configure -q --host=$mingw CC=$mingw-gcc-posix AR=$mingw-ar RANLIB=$mingw-ranlib \
  --without-readline --without-zlib --without-icu --without-openssl >"$folder/configure.log" 2>&1) ||
  { tail -n 30 "$folder/configure.log" >&2; exit 1; }
make -C "$tree/src/interfaces/libpq" -j"$jobs" -s >"$folder/make.log" 2>&1 || { tail -n 30 "$folder/make.log" >&2; exit 1; }

# libpq's objects (not the DLL's version resource), with the frontend builds of its two
# helper libraries. Its own small pthread functions for Windows keep names of their own,
# apart from the C++ runtime's winpthread that the programs link too.
mkdir -p "$folder/lib" "$folder/include"
for name in pthread_self pthread_setspecific pthread_getspecific pthread_mutex_init pthread_mutex_lock \
  pthread_mutex_unlock; do
  echo "$name pq_$name"
done >"$folder/renamed-symbols"
objects=()
for object in "$tree"/src/interfaces/libpq/*.o; do
  [ "$(basename "$object")" = win32ver.o ] || objects+=("$object")
done
$mingw-ar crs "$folder/lib/libpq.a" "${objects[@]}"
cp "$tree/src/common/libpgcommon_shlib.a" "$folder/lib/libpgcommon.a"
cp "$tree/src/port/libpgport_shlib.a" "$folder/lib/libpgport.a"
for archive in "$folder"/lib/*.a; do
  $mingw-objcopy --redefine-syms="$folder/renamed-symbols" "$archive"
done
cp "$tree/src/interfaces/libpq/libpq-fe.h" "$tree/src/include/postgres_ext.h" "$tree/src/include/pg_config_ext.h" \
  "$folder/include/"
echo "$version" >"$folder/VERSION"
# The archives and headers are all the build takes.
rm -rf "$folder/source" "$folder/apt/cache"
