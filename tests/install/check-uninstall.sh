#!/usr/bin/env bash
# make install followed by make uninstall leaves a prefix as it was, and an
# install into the user's home brings no system service.
set -euo pipefail
usage() {
  cat <<'TEXT'
usage: tests/install/check-uninstall.sh SOURCE_DIR BUILD_DIR

Installs BUILD_DIR with SOURCE_DIR/scripts/install-tree.sh (what 'make install'
and 'make uninstall' run) into a prefix that already holds files of its own,
twice, then uninstalls: the prefix must list exactly what it did before, file
contents included. Then the same into a prefix inside HOME (HOME is set to a
temporary folder): the install must bring no systemd unit, and the uninstall
must remove the folders it made.
TEXT
}
[[ "${1:-}" == "--help" || "${1:-}" == "-h" ]] && { usage; exit 0; }
[[ $# -eq 2 ]] || { usage >&2; exit 2; }
source_dir=$1 build=$2

fail() { echo "FAIL: $*" >&2; exit 1; }
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
install_tree=$source_dir/scripts/install-tree.sh

# Every path under $1 with its type and, for a file, its checksum.
listing() {
  (cd "$1" && find . -printf '%y %p\n' | sort && find . -type f -exec sha256sum {} + | sort)
}

prefix=$stage/usr
mkdir -p "$prefix/bin" "$prefix/share/doc/other"
echo "someone else's" >"$prefix/bin/other-program"
echo "someone else's" >"$prefix/share/doc/other/README"
export HOME=$stage/home
mkdir -p "$HOME"
before=$(listing "$stage")
for _ in 1 2; do
  "$install_tree" install "$build" "$prefix" >/dev/null || fail "the install into $prefix failed"
done
[[ -x "$prefix/bin/quillark-cli" ]] || fail "the install put no bin/quillark-cli into $prefix"
[[ -s "$prefix/lib/systemd/system/quillark-probe.service" ]] ||
  fail "an install outside the home brought no probe service"
"$install_tree" uninstall "$build" "$prefix" >/dev/null || fail "the uninstall from $prefix failed"
after=$(listing "$stage")
[[ "$after" == "$before" ]] ||
  fail "install and uninstall changed $prefix: $(diff <(echo "$before") <(echo "$after") || true)"
"$install_tree" uninstall "$build" "$prefix" >/dev/null 2>&1 &&
  fail "a second uninstall claimed to remove something"

home_prefix=$HOME/.local
"$install_tree" install "$build" "$home_prefix" >/dev/null || fail "the install into $home_prefix failed"
[[ -x "$home_prefix/bin/quillark-cli" ]] || fail "the home install put no bin/quillark-cli"
[[ ! -e "$home_prefix/lib/systemd" ]] || fail "the home install brought a system unit"
"$install_tree" uninstall "$build" "$home_prefix" >/dev/null || fail "the uninstall from $home_prefix failed"
[[ ! -e "$home_prefix" ]] || fail "the uninstall left $(find "$home_prefix" | head -5)"
echo "install and uninstall OK"
