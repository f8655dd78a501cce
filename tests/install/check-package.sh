#!/usr/bin/env bash
# Installs the Debian package into a throw-away root with dpkg, runs the
# installed program, and removes the package again.
set -euo pipefail
usage() {
  cat <<'TEXT'
usage: tests/install/check-package.sh PACKAGE.deb VERSION
       tests/install/check-package.sh --cpack BUILD_DIR VERSION

With --cpack, first builds the package from BUILD_DIR (cpack -G DEB, into a
temporary directory). Makes an empty dpkg root in a temporary directory and runs 'dpkg --root -i'
there (maintainer scripts run outside a chroot with DPKG_ROOT set, as dpkg
allows with --force-script-chrootless; missing dependencies are ignored, the
root being empty). Then checks: 'dpkg -s' shows the version and a Depends
line computed from the binaries, 'quillark-cli --version' runs from the
installed tree, the postinst gave the programs cap_net_raw or printed how to
do it, and 'dpkg -r' removes every file. Must run as root (dpkg's database).
TEXT
}
[[ "${1:-}" == "--help" || "${1:-}" == "-h" ]] && { usage; exit 0; }
fail() { echo "FAIL: $*" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
if [[ "${1:-}" == "--cpack" && $# -eq 3 ]]; then
  version=$3
  cpack -G DEB --config "$2/CPackConfig.cmake" -B "$work/package" >"$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log" >&2; fail "cpack could not build the package from $2"; }
  deb=$(ls "$work"/package/quillark_*.deb)
elif [[ $# -eq 2 ]]; then
  deb=$1 version=$2
else
  usage >&2
  exit 2
fi
[[ $(id -u) -eq 0 ]] || { echo "SKIP: must run as root (dpkg writes its database)"; exit 77; }
[[ -f "$deb" ]] || fail "no package at $deb"
root=$work/root
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
touch "$root/var/lib/dpkg/status"
dpkg=(dpkg --root="$root" --force-script-chrootless --force-depends --force-not-root)

"${dpkg[@]}" -i "$deb" >"$root/install.log" 2>&1 ||
  { cat "$root/install.log" >&2; fail "dpkg -i $deb failed"; }

status=$(dpkg --root="$root" -s quillark)
grep -qx "Version: $version" <<<"$status" || fail "dpkg -s shows no Version: $version"
depends=$(grep '^Depends:' <<<"$status") || fail "dpkg -s shows no Depends line"
programs=(quillark-cli)
libraries=(libc6 libcurl4 libicu72 libpcre2-16-0)
if [[ -e "$root/usr/bin/quillark" ]]; then
  programs+=(quillark)
  libraries+=(libqt6widgets6)
fi
for library in "${libraries[@]}"; do
  grep -q "\b$library\b" <<<"$depends" || fail "Depends lacks $library: $depends"
done
echo "$depends"

output=$("$root/usr/bin/quillark-cli" --version) || fail "installed quillark-cli --version failed"
[[ "$output" == "quillark-cli $version" ]] || fail "installed quillark-cli printed '$output'"

for program in "${programs[@]}"; do
  if getcap "$root/usr/bin/$program" | grep -q cap_net_raw; then
    echo "$program: cap_net_raw granted"
  else
    grep -q "setcap cap_net_raw+ep $root/usr/bin/$program" "$root/install.log" ||
      fail "$program has no cap_net_raw and the postinst did not say how to grant it"
    echo "$program: no capabilities on this file system; the postinst said how"
  fi
done

# The fallback: no setcap on PATH, so the postinst must say what to do.
no_tools=$(mktemp -d -p "$root")
message=$(DPKG_ROOT="$root" PATH="$no_tools" /bin/sh "$root/var/lib/dpkg/info/quillark.postinst" \
  configure 2>&1) || fail "the postinst failed without setcap"
grep -q "setcap cap_net_raw+ep $root/usr/bin/quillark-cli" <<<"$message" ||
  fail "without setcap the postinst did not say how to grant the right: $message"

"${dpkg[@]}" -r quillark >/dev/null 2>&1 || fail "dpkg -r quillark failed"
left=$( [[ -d "$root/usr" ]] && find "$root/usr" -type f | head -5 || true)
[[ -z "$left" ]] || fail "dpkg -r left files behind: $left"
echo "package OK"
