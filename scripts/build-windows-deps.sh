#!/usr/bin/env bash
# Cross-builds, once, the libraries the Windows build links statically, from
# Debian's own source packages with Debian's patches applied. Later runs reuse
# what is already built (one stamp file per library).
set -euo pipefail

usage() {
  cat <<'HELP'
usage: scripts/build-windows-deps.sh [--help]

Fetches the Debian source packages of PCRE2, c-ares, curl, GoogleTest,
cpp-httplib, nlohmann-json and libmicrohttpd through apt (a deb-src list of this script's own;
the system's apt configuration is not touched), unpacks them with dpkg-source
so that Debian's patches apply, and cross-builds them with mingw-w64 into
  $QUILLARK_WINDOWS_DEPS_DIR/prefix   (default: build/windows-deps/prefix)
A library already built (a stamp in $QUILLARK_WINDOWS_DEPS_DIR/stamps) is kept.
When every library is there the file $QUILLARK_WINDOWS_DEPS_DIR/READY exists.

Needs: g++-mingw-w64-x86-64-posix, dpkg-dev, cmake, ninja-build, make
(installed by 'make windows'). Set JOBS to change the parallel build jobs.
HELP
}
if [[ "${1:-}" == "--help" || "${1:-}" == "-h" ]]; then
  usage
  exit 0
fi
if [[ $# -gt 0 ]]; then
  echo "build-windows-deps.sh: unknown argument '$1' (try --help)" >&2
  exit 2
fi

SOURCE_DIR=$(cd "$(dirname "$0")/.." && pwd)
DEPS_DIR=${QUILLARK_WINDOWS_DEPS_DIR:-$SOURCE_DIR/build/windows-deps}
mkdir -p "$DEPS_DIR"
DEPS_DIR=$(cd "$DEPS_DIR" && pwd)
PREFIX=$DEPS_DIR/prefix
SOURCES=$DEPS_DIR/sources
BUILDS=$DEPS_DIR/builds
STAMPS=$DEPS_DIR/stamps
APT_DIR=$DEPS_DIR/apt
JOBS=${JOBS:-$(nproc)}
HOST=x86_64-w64-mingw32
TOOLCHAIN=$SOURCE_DIR/cmake/mingw-w64-x86_64.cmake
PACKAGES=(pcre2 c-ares curl googletest cpp-httplib nlohmann-json3 libmicrohttpd)

mkdir -p "$PREFIX/include" "$PREFIX/lib" "$SOURCES" "$BUILDS" "$STAMPS"
rm -f "$DEPS_DIR/READY"

log() { echo "[windows-deps $(date -u +%H:%M:%S)] $*" >&2; }

# apt with a deb-src list of our own: the system's sources stay as they are.
APT_OPTIONS=(
  -o "Dir::Etc::sourcelist=$APT_DIR/sources.list"
  -o "Dir::Etc::sourceparts=-"
  -o "Dir::State::Lists=$APT_DIR/lists"
  -o "Dir::Cache=$APT_DIR/cache"
  -o "APT::Sandbox::User=root"
  -o "Debug::NoLocking=1"
)
# The Debian archive this system's apt already uses, as deb-src lines: the
# release's own suites and its updates (its security suite publishes no
# sources there). Both of apt's formats are read: one-line entries and deb822
# stanzas.
system_source_lines() {
  local codename file
  codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
  {
    for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
      [[ -f $file ]] && awk '$1 == "deb" { sub(/\[[^]]*\] */, ""); print }' "$file"
    done
    for file in /etc/apt/sources.list.d/*.sources; do
      [[ -f $file ]] || continue
      awk 'BEGIN { RS = ""; FS = "\n" }
        {
          types = uris = suites = components = ""
          for (i = 1; i <= NF; i++) {
            key = $i; sub(/:.*/, "", key)
            value = $i; sub(/^[^:]*: */, "", value)
            if (key == "Types") types = value
            else if (key == "URIs") uris = value
            else if (key == "Suites") suites = value
            else if (key == "Components") components = value
          }
          if (types !~ /(^| )deb( |$)/) next
          n = split(uris, uri, " "); m = split(suites, suite, " ")
          for (a = 1; a <= n; a++) for (b = 1; b <= m; b++) print "deb", uri[a], suite[b], components
        }' "$file"
    done
  } | awk -v release="$codename" '$3 == release || $3 == release "-updates" { $1 = "deb-src"; print }' |
    sort -u
}

prepare_apt() {
  [[ -f $APT_DIR/updated && $APT_DIR/sources.list -nt $0 ]] && return
  mkdir -p "$APT_DIR/lists/partial" "$APT_DIR/cache/archives/partial"
  system_source_lines >"$APT_DIR/sources.list"
  if [[ ! -s $APT_DIR/sources.list ]]; then
    echo "build-windows-deps: no Debian archive for this release among apt's sources" \
      "(/etc/apt/sources.list, /etc/apt/sources.list.d); add the release's 'deb' line and" \
      "run again" >&2
    exit 1
  fi
  log "apt-get update (deb-src)"
  apt-get "${APT_OPTIONS[@]}" update -qq
  touch "$APT_DIR/updated"
}

# unpack PACKAGE: the patched source tree's path on stdout.
unpack() {
  local package=$1 tree
  tree=$(find "$SOURCES/$package" -mindepth 1 -maxdepth 1 -type d 2>/dev/null | head -n 1)
  if [[ -z $tree ]]; then
    prepare_apt
    mkdir -p "$SOURCES/$package"
    (cd "$SOURCES/$package" && apt-get "${APT_OPTIONS[@]}" source --download-only -qq "$package" >&2 &&
      dpkg-source -x ./*.dsc >&2)
    tree=$(find "$SOURCES/$package" -mindepth 1 -maxdepth 1 -type d | head -n 1)
  fi
  [[ -n $tree ]] || echo "the source package $package could not be fetched or unpacked" >&2
  echo "$tree"
}

cmake_build() {
  local name=$1 tree=$2
  shift 2
  cmake -S "$tree" -B "$BUILDS/$name" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$PREFIX" -DBUILD_SHARED_LIBS=OFF "$@" &&
    cmake --build "$BUILDS/$name" -j "$JOBS" &&
    cmake --install "$BUILDS/$name"
}

build_pcre2() {
  cmake_build pcre2 "$(unpack pcre2)" -DPCRE2_BUILD_PCRE2_8=OFF -DPCRE2_BUILD_PCRE2_16=ON \
    -DPCRE2_SUPPORT_JIT=ON -DPCRE2_BUILD_TESTS=OFF -DPCRE2_BUILD_PCRE2GREP=OFF
}

# Debian's fix of the IPv6 parser names INADDRSZ, which only the POSIX
# headers define.
build_c_ares() {
  cmake_build c-ares "$(unpack c-ares)" -DCARES_STATIC=ON -DCARES_SHARED=OFF \
    -DCARES_BUILD_TOOLS=OFF -DCARES_BUILD_TESTS=OFF -DCMAKE_C_FLAGS=-DINADDRSZ=4
}

# HTTP and HTTPS only, TLS through Windows' own Schannel: no OpenSSL to build.
build_curl() {
  cmake_build curl "$(unpack curl)" -DHTTP_ONLY=ON -DCURL_USE_SCHANNEL=ON -DCURL_USE_OPENSSL=OFF \
    -DCURL_USE_LIBSSH2=OFF -DUSE_LIBIDN2=OFF -DUSE_NGHTTP2=OFF -DCURL_ZLIB=OFF -DCURL_BROTLI=OFF \
    -DCURL_ZSTD=OFF -DBUILD_CURL_EXE=OFF -DBUILD_TESTING=OFF -DENABLE_UNIX_SOCKETS=OFF \
    -DCURL_DISABLE_LDAP=ON -DENABLE_MANUAL=OFF
}

build_libmicrohttpd() {
  local tree
  tree=$(unpack libmicrohttpd)
  mkdir -p "$BUILDS/libmicrohttpd"
  (cd "$BUILDS/libmicrohttpd" &&
    "$tree/configure" --host=$HOST --prefix="$PREFIX" --enable-static --disable-shared \
      --disable-doc --disable-examples --disable-curl --disable-https --without-gnutls \
      --disable-nls --disable-dependency-tracking &&
    make -C src/microhttpd -j "$JOBS" &&
    make -C src/microhttpd install &&
    make -C src/include install &&
    install -m 644 libmicrohttpd.pc "$PREFIX/lib/pkgconfig/")
}

build_googletest() {
  cmake_build googletest "$(unpack googletest)" -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON
}

# nlohmann's JSON is header-only: the single header, as Debian ships it.
build_nlohmann_json3() {
  mkdir -p "$PREFIX/include/nlohmann"
  cp -r "$(unpack nlohmann-json3)/single_include/nlohmann/." "$PREFIX/include/nlohmann/"
}

# cpp-httplib is one header; the tests' loopback servers use it.
build_cpp_httplib() {
  install -m 644 "$(unpack cpp-httplib)/httplib.h" "$PREFIX/include/httplib.h"
}

for package in "${PACKAGES[@]}"; do
  if [[ -f $STAMPS/$package ]]; then
    log "$package: already built"
    continue
  fi
  log "$package: building (log: $BUILDS/$package.log)"
  started=$(date +%s)
  if ! "build_${package//-/_}" >"$BUILDS/$package.log" 2>&1; then
    tail -n 30 "$BUILDS/$package.log" >&2
    log "$package: the build failed; the whole log is $BUILDS/$package.log"
    exit 1
  fi
  echo "$(($(date +%s) - started))" >"$STAMPS/$package"
  log "$package: done in $(cat "$STAMPS/$package") s"
done
touch "$DEPS_DIR/READY"
log "all libraries in $PREFIX"
