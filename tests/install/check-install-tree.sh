#!/usr/bin/env bash
# Installs a configured and built tree into a throw-away DESTDIR and prefix,
# then checks what a desktop and a user find there.
set -euo pipefail
usage() {
  cat <<'TEXT'
usage: tests/install/check-install-tree.sh BUILD_DIR VERSION APP_ID

Runs 'cmake --install BUILD_DIR' with DESTDIR set to a temporary directory and
an unusual prefix, then checks: the launcher passes desktop-file-validate, the
AppStream metadata passes 'appstreamcli validate --no-net' and names VERSION,
every icon size and the scalable icon are there, the man pages are compressed
troff with the usual sections and every option --help lists (and groff finds
nothing to warn about), the operator's documents and the probe service are
there (the service passes 'systemd-analyze verify' where that exists), the
changelog describes VERSION, and the installed programs print VERSION for
--version. Exits non-zero on the first
failure with a message saying which check failed.
TEXT
}
[[ "${1:-}" == "--help" || "${1:-}" == "-h" ]] && { usage; exit 0; }
[[ $# -eq 3 ]] || { usage >&2; exit 2; }
build=$1 version=$2 app_id=$3

fail() { echo "FAIL: $*" >&2; exit 1; }
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
prefix=/opt/quillark-check
DESTDIR="$stage" cmake --install "$build" --prefix "$prefix" >/dev/null
root="$stage$prefix"
[[ -d "$root" ]] || fail "nothing installed under DESTDIR$prefix"

has_window=0
[[ -x "$root/bin/quillark" ]] && has_window=1
[[ -x "$root/bin/quillark-cli" ]] || fail "bin/quillark-cli is missing"

for program in quillark-cli $( ((has_window)) && echo quillark); do
  output=$("$root/bin/$program" --version) || fail "$program --version failed"
  [[ "$output" == "$program $version" ]] ||
    fail "$program --version printed '$output', expected '$program $version'"
  page="$root/share/man/man1/$program.1.gz"
  [[ -s "$page" ]] || fail "man page $page is missing"
  troff=$(gzip -dc "$page") || fail "$page is not gzip data"
  grep -q "^\.TH \"\?${program^^}" <<<"$troff" || fail "$page has no .TH header"
  for section in NAME SYNOPSIS DESCRIPTION OPTIONS "EXIT STATUS" ENVIRONMENT FILES EXAMPLES; do
    grep -qx "\.SH \"\?$section\"\?" <<<"$troff" || fail "$page has no $section section"
  done
  # Every option the program's --help lists, as troff writes it (\-\-name).
  for option in $(QUILLARK_ENDPOINTS= "$root/bin/$program" --help | grep -oE '(^|[ [(])--?[a-zA-Z][a-z-]*' |
      grep -oE -- '--?[a-zA-Z][a-z-]*' | sort -u); do
    grep -qF -- "${option//-/\\-}" <<<"$troff" || fail "$page does not describe $option"
  done
  if command -v groff >/dev/null; then
    warnings=$(groff -k -man -ww -z -Tutf8 <<<"$troff" 2>&1) || fail "groff failed on $page"
    [[ -z "$warnings" ]] || fail "groff warns about $page: $warnings"
  fi
done
for doc in metrics.md prometheus.yml grafana-dashboard.json; do
  [[ -s "$root/share/doc/quillark/$doc" ]] || fail "share/doc/quillark/$doc is not installed"
done

unit="$root/lib/systemd/system/quillark-probe.service"
[[ -s "$unit" ]] || fail "the probe service $unit is missing"
grep -qx "ExecStart=$prefix/bin/quillark-cli --serve=\${QUILLARK_LISTEN} --interval=\${QUILLARK_INTERVAL}" "$unit" ||
  fail "$unit does not start $prefix/bin/quillark-cli --serve"
for setting in DynamicUser=yes AmbientCapabilities=CAP_NET_RAW Restart=on-failure \
    Environment=XDG_CONFIG_HOME=/etc NoNewPrivileges=yes ProtectSystem=strict; do
  grep -qx "$setting" "$unit" || fail "$unit lacks $setting"
done
if command -v systemd-analyze >/dev/null; then
  # The staged program stands where the unit will find it once installed.
  staged_unit="$stage/quillark-probe.service"
  sed "s|^ExecStart=$prefix|ExecStart=$root|" "$unit" >"$staged_unit"
  # It exits 0 for keys it ignores: any message is a fault.
  verified=$(SYSTEMD_LOG_LEVEL=warning systemd-analyze verify --man=no "$staged_unit" 2>&1) ||
    fail "systemd-analyze verify rejected $unit: $verified"
  [[ -z "$verified" ]] || fail "systemd-analyze verify warns about $unit: $verified"
else
  echo "systemd-analyze not found: the probe service's syntax was not verified"
fi
[[ -s "$root/share/doc/quillark/LICENSE" ]] || fail "the licence is not installed"
[[ -s "$root/share/doc/quillark/copyright" ]] || fail "the copyright file is not installed"
gzip -dc "$root/share/doc/quillark/changelog.gz" | grep -q "^quillark ($version) " ||
  fail "the changelog has no entry for $version"

((has_window)) || { echo "install tree OK (no window built: launcher files skipped)"; exit 0; }

desktop="$root/share/applications/$app_id.desktop"
[[ -f "$desktop" ]] || fail "launcher $desktop is missing"
desktop-file-validate "$desktop" || fail "desktop-file-validate rejected $desktop"

metainfo="$root/share/metainfo/$app_id.metainfo.xml"
[[ -f "$metainfo" ]] || fail "metadata $metainfo is missing"
appstreamcli validate --no-net --pedantic "$metainfo" || fail "appstreamcli rejected $metainfo"
grep -q "<release [^>]*version=\"$version\"" "$metainfo" || fail "$metainfo has no release $version"

for size in 16 24 32 48 64 128 256; do
  icon="$root/share/icons/hicolor/${size}x${size}/apps/$app_id.png"
  [[ -f "$icon" ]] || fail "icon $icon is missing"
  file -b "$icon" | grep -q "PNG image data, $size x $size" || fail "$icon is not a $size x $size PNG"
done
grep -q "<svg" "$root/share/icons/hicolor/scalable/apps/$app_id.svg" ||
  fail "the scalable icon is missing"
echo "install tree OK"
