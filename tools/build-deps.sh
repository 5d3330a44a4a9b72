#!/usr/bin/env bash
# Cross-builds libcurl, libpng and mimalloc for x86-64 Windows from Debian's
# source packages into a cache outside the repository, keyed by the source
# versions and the compiler. A second run with the same versions reuses it.
# Prints the install prefix on its last line.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

cache_root=${VANTREL_DEPS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/vantrel-deps}
work=$cache_root/apt
mkdir -p "$work/lists/partial" "$work/archives/partial"

# A private source list: the system's own hosts, but deb-src, so nothing of
# the system's apt configuration changes.
sed 's/^Types: deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources > "$work/src.sources"
apt_opts=(-o Dir::Etc::SourceList="$work/src.sources" -o Dir::Etc::SourceParts=/nonexistent
          -o Dir::State::Lists="$work/lists" -o Dir::Cache::Archives="$work/archives" -o APT::Get::Only-Source=true)

source_version() {
  apt-cache "${apt_opts[@]}" showsrc "$1" 2>/dev/null | awk '/^Version:/ {print $2}' | sort -V | tail -n 1
}

if [ -z "$(ls -A "$work/lists" 2>/dev/null | grep -v partial)" ] || [ -z "$(source_version curl)" ]; then
  apt-get "${apt_opts[@]}" update -qq >&2
fi

v_curl=$(source_version curl)
v_png=$(source_version libpng1.6)
v_mi=$(source_version mimalloc)
[ -n "$v_curl" ] && [ -n "$v_png" ] && [ -n "$v_mi" ] || { echo "build-deps: source versions not found" >&2; exit 1; }

cc=x86_64-w64-mingw32-gcc-posix
cxx=x86_64-w64-mingw32-g++-posix
# The recipe number changes with the way the libraries are built, so that a
# cache made the old way is not taken for the new.
recipe=2
key="r$recipe.curl-$v_curl.png-$v_png.mi-$v_mi.gcc-$($cc -dumpversion)"
key=${key//[:~+]/_}
prefix=$cache_root/$key
if [ -f "$prefix/.complete" ]; then
  echo "$prefix"
  exit 0
fi

jobs=$(nproc)
src=$cache_root/src-$key
rm -rf "$src" "$prefix"
mkdir -p "$src"
cd "$src"

# Fetch each source package; the orig tarball is what we build, checked
# against the checksum in its .dsc (a missing Debian patch tarball does not
# matter to us).
fetch() {
  local pkg=$1 dsc="" ver
  # Newest first; an older version whose .dsc still arrives lists the same
  # orig tarball when the newest .dsc is gone from the archive.
  for ver in $(apt-cache "${apt_opts[@]}" showsrc "$pkg" 2>/dev/null | awk '/^Version:/ {print $2}' | sort -rV | uniq); do
    apt-get "${apt_opts[@]}" source --download-only "$pkg=$ver" >&2 || true
    dsc=$(ls "${pkg}"_*.dsc 2>/dev/null | head -n 1 || true)
    if [ -n "$dsc" ]; then
      local upstream=${ver#*:}; upstream=${upstream%-*}
      ls "${pkg}_${upstream}".orig.tar.* >/dev/null 2>&1 || apt-get "${apt_opts[@]}" source --download-only "$pkg=$ver" >&2 || true
      break
    fi
  done
  [ -n "$dsc" ] || { echo "build-deps: no .dsc for $pkg" >&2; exit 1; }
  local orig
  orig=$(awk '/^Checksums-Sha256:/ {f=1; next} /^[^ ]/ {f=0} f && $3 ~ /orig\.tar/ && $3 !~ /\.asc$/ {print $1 "  " $3}' "$dsc" | head -n 1)
  [ -n "$orig" ] || { echo "build-deps: no orig tarball listed in $dsc" >&2; exit 1; }
  echo "$orig" | sha256sum -c - >&2
  local dir=src-$pkg
  mkdir -p "$dir"
  tar -xf "$(echo "$orig" | awk '{print $2}')" -C "$dir" --strip-components=1
}

fetch curl
fetch libpng1.6
fetch mimalloc

toolchain=$here/../cmake/mingw-w64-x86_64.cmake

# Source and build folders lie in this machine's cache; the libraries (and
# so the program) name them relative to it, as "src-curl/lib/easy.c".
neutral="-ffile-prefix-map=$src/="
common=(-G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release
        -DCMAKE_C_FLAGS="$neutral" -DCMAKE_CXX_FLAGS="$neutral"
        -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF -DCMAKE_PREFIX_PATH="$prefix"
        -DZLIB_LIBRARY=/usr/x86_64-w64-mingw32/lib/libz.a -DZLIB_INCLUDE_DIR=/usr/x86_64-w64-mingw32/include)

cmake -S src-libpng1.6 -B build-png "${common[@]}" -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF >&2
cmake --build build-png -j "$jobs" >&2 && cmake --install build-png >&2

cmake -S src-mimalloc -B build-mi "${common[@]}" -DMI_BUILD_SHARED=OFF -DMI_BUILD_TESTS=OFF -DMI_BUILD_OBJECT=OFF -DMI_OVERRIDE=OFF >&2
cmake --build build-mi -j "$jobs" >&2 && cmake --install build-mi >&2

# Left to itself, curl's CMake finds this machine's CA bundle and builds its
# path in as the default; Schannel would then check certificates against that
# file, which no Windows has, instead of against Windows' own store.
cmake -S src-curl -B build-curl "${common[@]}" -DBUILD_CURL_EXE=OFF -DBUILD_TESTING=OFF -DHTTP_ONLY=ON \
  -DCURL_USE_SCHANNEL=ON -DCURL_USE_OPENSSL=OFF -DCURL_ZLIB=ON -DCURL_USE_LIBSSH2=OFF -DCURL_USE_LIBSSH=OFF \
  -DCURL_DISABLE_LDAP=ON -DUSE_LIBIDN2=OFF -DCURL_USE_LIBPSL=OFF -DCURL_BROTLI=OFF -DCURL_ZSTD=OFF \
  -DUSE_NGHTTP2=OFF -DENABLE_UNICODE=OFF -DCURL_CA_BUNDLE=none -DCURL_CA_PATH=none >&2
cmake --build build-curl -j "$jobs" >&2 && cmake --install build-curl >&2

cd "$cache_root"
rm -rf "$src"
touch "$prefix/.complete"
echo "$prefix"
