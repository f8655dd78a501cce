#!/usr/bin/env bash
# Installs the Debian package into a throw-away root with dpkg, as an upgrade
# of a previous version, runs the installed program, then removes and purges
# the package and looks for anything left behind.
set -euo pipefail
usage() {
  cat <<'TEXT'
usage: tests/install/check-package.sh [--fixture-server FILE --fixture-data DIR] [--release]
                                      (PACKAGE.deb | --cpack BUILD_DIR) VERSION

With --cpack, first builds the package from BUILD_DIR (cpack -G DEB, into a
temporary directory). Then makes an empty dpkg root in a temporary directory
and installs there with 'dpkg --root' (maintainer scripts run outside a chroot
with DPKG_ROOT set, as dpkg allows with --force-script-chrootless; missing
dependencies are ignored, the root being empty): first the same package
rebuilt as an earlier version, whose probe service is then enabled with
'systemctl --root' as the README says, then the package as an upgrade. Checks:
  - the upgrade keeps the enabled service's link;
  - 'dpkg -s' shows VERSION and a Depends line computed from the binaries;
  - the installed 'quillark-cli --version' prints VERSION;
  - the man pages, the operator's documents and the probe service are in the
    package, and the service is not enabled;
  - the postinst gave the programs cap_net_raw, or printed how to do it; and
    without setcap on PATH it prints how;
  - with --fixture-server (the sample-data server) and --fixture-data (a
    folder of its files): the installed quillark-cli, run as user nobody,
    gets an echo from 127.0.0.2 thanks to that capability;
  - with --release (a package of an optimised build, not a sanitizer one): both
    programs are hardened (PIE, full RELRO with BIND_NOW, stack protector,
    checked functions), and lintian, where installed, reports no error or
    warning;
  - 'dpkg -r' removes every file; 'dpkg -P' then leaves nothing of the
    package in the root, not even the service's links or its records.
Must run as root (dpkg's database); exits 77 (skipped) otherwise.
TEXT
}
fail() { echo "FAIL: $*" >&2; exit 1; }

fixture_server="" fixture_data="" cpack_dir="" deb="" release=0
while [[ $# -gt 0 ]]; do
  case "$1" in
    -h|--help) usage; exit 0 ;;
    --fixture-server) fixture_server=${2:?--fixture-server needs a file}; shift 2 ;;
    --fixture-data) fixture_data=${2:?--fixture-data needs a folder}; shift 2 ;;
    --cpack) cpack_dir=${2:?--cpack needs a build directory}; shift 2 ;;
    --release) release=1; shift ;;
    *) break ;;
  esac
done
if [[ -n "$cpack_dir" && $# -eq 1 ]]; then
  version=$1
elif [[ -z "$cpack_dir" && $# -eq 2 ]]; then
  deb=$1 version=$2
else
  usage >&2
  exit 2
fi
[[ $(id -u) -eq 0 ]] || { echo "SKIP: must run as root (dpkg writes its database)"; exit 77; }

work=$(mktemp -d)
server_pid=""
cleanup() {
  [[ -n "$server_pid" ]] && { kill "$server_pid" 2>/dev/null || true; wait "$server_pid" 2>/dev/null || true; }
  rm -rf "$work"
}
trap cleanup EXIT
chmod 755 "$work"  # user nobody runs the installed program from here

if [[ -n "$cpack_dir" ]]; then
  cpack -G DEB --config "$cpack_dir/CPackConfig.cmake" -B "$work/package" >"$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log" >&2; fail "cpack could not build the package from $cpack_dir"; }
  deb=$(ls "$work"/package/quillark_*.deb)
fi
[[ -f "$deb" ]] || fail "no package at $deb"

# The previous version: the same files and scripts under a lower version.
previous_version="$version~previous"
dpkg-deb -R "$deb" "$work/previous"
sed -i "s/^Version: .*/Version: $previous_version/" "$work/previous/DEBIAN/control"
dpkg-deb --root-owner-group -b "$work/previous" "$work/previous.deb" >/dev/null ||
  fail "could not build the previous version's package"

root=$work/root
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
touch "$root/var/lib/dpkg/status"
dpkg=(dpkg --root="$root" --force-script-chrootless --force-depends --force-not-root)
"${dpkg[@]}" -i "$work/previous.deb" >"$work/install-previous.log" 2>&1 ||
  { cat "$work/install-previous.log" >&2; fail "dpkg -i of version $previous_version failed"; }
enabled=$(find "$root/etc" -name 'quillark-probe.service' 2>/dev/null || true)
[[ -z "$enabled" ]] || fail "the probe service was enabled on installation: $enabled"

# The administrator enables the service, as the README says.
wants_link=$root/etc/systemd/system/multi-user.target.wants/quillark-probe.service
service_enabled=0
if command -v systemctl >/dev/null; then
  systemctl --root="$root" enable quillark-probe.service >/dev/null 2>&1 ||
    fail "systemctl --root enable quillark-probe.service failed"
  [[ -L "$wants_link" ]] || fail "enabling the service made no link $wants_link"
  service_enabled=1
else
  echo "systemctl not found: the enabled service's upgrade and purge were not checked"
fi

"${dpkg[@]}" -i "$deb" >"$work/install.log" 2>&1 ||
  { cat "$work/install.log" >&2; fail "dpkg -i $deb (upgrade from $previous_version) failed"; }
if ((service_enabled)); then
  [[ -L "$wants_link" ]] || fail "the upgrade dropped the enabled service's link"
fi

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

contents=$(dpkg -c "$deb")
for file in usr/share/man/man1/quillark-cli.1.gz usr/share/doc/quillark/metrics.md \
    usr/share/doc/quillark/prometheus.yml usr/share/doc/quillark/grafana-dashboard.json \
    usr/lib/systemd/system/quillark-probe.service; do
  grep -q " \./$file\$" <<<"$contents" || fail "the package lacks /$file"
done
if [[ -e "$root/usr/bin/quillark" ]]; then
  grep -q " \./usr/share/man/man1/quillark.1.gz\$" <<<"$contents" || fail "the package lacks quillark(1)"
fi
grep -qx "ExecStart=/usr/bin/quillark-cli .*" "$root/usr/lib/systemd/system/quillark-probe.service" ||
  fail "the probe service does not start /usr/bin/quillark-cli"
for script in prerm postrm; do
  [[ -x "$root/var/lib/dpkg/info/quillark.$script" ]] || fail "the package has no $script"
done

cli=$root/usr/bin/quillark-cli
output=$("$cli" --version) || fail "installed quillark-cli --version failed"
[[ "$output" == "quillark-cli $version" ]] || fail "installed quillark-cli printed '$output'"

granted=1
for program in "${programs[@]}"; do
  if getcap "$root/usr/bin/$program" | grep -q cap_net_raw; then
    echo "$program: cap_net_raw granted"
  else
    granted=0
    grep -q "setcap cap_net_raw+ep $root/usr/bin/$program" "$work/install.log" ||
      fail "$program has no cap_net_raw and the postinst did not say how to grant it"
    echo "$program: no capabilities on this file system; the postinst said how"
  fi
done

# The fallback: no setcap on PATH, so the postinst must say what to do.
no_tools=$(mktemp -d -p "$work")
message=$(DPKG_ROOT="$root" PATH="$no_tools" /bin/sh "$root/var/lib/dpkg/info/quillark.postinst" \
  configure 2>&1) || fail "the postinst failed without setcap"
grep -q "setcap cap_net_raw+ep $cli" <<<"$message" ||
  fail "without setcap the postinst did not say how to grant the right: $message"

# The capability at work: an unprivileged user pings loopback addresses. The
# sample catalogue names loopback addresses and a reserved .invalid name,
# which is answered without a query, so nothing goes off the machine.
if [[ -n "$fixture_server" && $granted -eq 1 ]]; then
  "$fixture_server" --data "$fixture_data" --port 0 --seconds 120 >"$work/server.out" &
  server_pid=$!
  for _ in $(seq 50); do
    grep -q '^listening ' "$work/server.out" && break
    sleep 0.1
  done
  port=$(awk '/^listening /{print $2}' "$work/server.out")
  [[ -n "$port" ]] || fail "the fixture server did not start"
  # A home of nobody's own: the caller's may hold a settings file nobody
  # cannot read, which is an error.
  row=$(QUILLARK_ENDPOINTS="http://127.0.0.1:$port" ASAN_OPTIONS=detect_leaks=0 HOME="$work" \
    setpriv --reuid=nobody --regid=nogroup --clear-groups "$cli" --once --format tsv 2>"$work/cli.err") ||
    { cat "$work/cli.err" >&2; fail "quillark-cli --once failed as user nobody"; }
  # TSV: a header line, then server, region, host, address, rtt_ms, ...; an
  # unanswered echo leaves rtt_ms empty.
  rtt_ms=$(awk -F'\t' '$4 == "127.0.0.2" { print $5 }' <<<"$row")
  [[ "$rtt_ms" =~ ^[0-9]+(\.[0-9]+)?$ ]] ||
    fail "as user nobody with cap_net_raw, 127.0.0.2 did not answer: $row $(cat "$work/cli.err")"
  echo "user nobody: 127.0.0.2 answered in $rtt_ms ms"
fi

# Hardened as Debian's build flags make programs: what lintian looks for.
if ((release)); then
  for program in "${programs[@]}"; do
    file=$root/usr/bin/$program
    readelf -h "$file" | grep -q 'Type: *DYN' || fail "$program is not a position-independent executable"
    readelf -lW "$file" | grep -q GNU_RELRO || fail "$program has no RELRO segment"
    readelf -dW "$file" | grep -Eq 'BIND_NOW|FLAGS.*\bNOW\b' || fail "$program is not linked with -z now"
    symbols=$(readelf --dyn-syms -W "$file")
    grep -q '__stack_chk_fail' <<<"$symbols" || fail "$program has no stack protector"
    grep -Eq '__[a-z0-9_]+_chk@' <<<"$symbols" || fail "$program uses no checked (fortified) function"
  done
  echo "hardened: ${programs[*]}"
  if command -v lintian >/dev/null; then
    # As root lintian wants --allow-root; it only reads the package.
    findings=$(lintian --allow-root --no-tag-display-limit "$deb" 2>&1 | grep -E '^[EW]: ' || true)
    [[ -z "$findings" ]] || fail "lintian: $findings"
    echo "lintian: no errors or warnings"
  else
    echo "lintian not found: the package was not checked by it"
  fi
fi

"${dpkg[@]}" -r quillark >"$work/remove.log" 2>&1 ||
  { cat "$work/remove.log" >&2; fail "dpkg -r quillark failed"; }
left=$( [[ -d "$root/usr" ]] && find "$root/usr" -type f | head -5 || true)
[[ -z "$left" ]] || fail "dpkg -r left files behind: $left"

"${dpkg[@]}" -P quillark >"$work/purge.log" 2>&1 ||
  { cat "$work/purge.log" >&2; fail "dpkg -P quillark failed"; }
left=$(find "$root" -name '*quillark*' | head -5)
[[ -z "$left" ]] || fail "dpkg -P left behind: $left"
dangling=$(find "$root" -xtype l | head -5)
[[ -z "$dangling" ]] || fail "dpkg -P left links to nothing: $dangling"
echo "package OK"
