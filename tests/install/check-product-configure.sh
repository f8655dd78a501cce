#!/usr/bin/env bash
# Configures the product alone (no tests, no benchmarks) with the test and
# benchmark libraries made unfindable, proving the product needs none of them.
set -euo pipefail
usage() {
  cat <<'TEXT'
usage: tests/install/check-product-configure.sh SOURCE_DIR

Configures SOURCE_DIR in a temporary build directory with BUILD_TESTING and
QUILLARK_BENCH off and GoogleTest and Google Benchmark disabled for
find_package. Fails if the configure fails, if the cache mentions either, or
if it looked up Qt's Test module.
TEXT
}
[[ "${1:-}" == "--help" || "${1:-}" == "-h" ]] && { usage; exit 0; }
[[ $# -eq 1 ]] || { usage >&2; exit 2; }
source_dir=$1

fail() { echo "FAIL: $*" >&2; exit 1; }
build=$(mktemp -d)
trap 'rm -rf "$build"' EXIT
cmake -S "$source_dir" -B "$build/tree" -G Ninja \
  -DBUILD_TESTING=OFF -DQUILLARK_BENCH=OFF -DQUILLARK_FUZZ=OFF \
  -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON \
  >"$build/configure.log" 2>&1 || { cat "$build/configure.log" >&2; fail "the product configure failed"; }
if grep -Ei '^(GTest|benchmark)_DIR:PATH=/' "$build/tree/CMakeCache.txt"; then
  fail "the product configure looked up a test or benchmark library"
fi
if grep -E '^Qt6Test_DIR:PATH=/' "$build/tree/CMakeCache.txt"; then
  fail "the product configure looked up Qt's Test module"
fi
echo "product configure OK: no GoogleTest, Google Benchmark or Qt Test"
