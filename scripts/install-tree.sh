#!/usr/bin/env bash
# Installs a built product tree and removes it again exactly: `make install`
# and `make uninstall` run it. Each install keeps a list of the files it wrote
# and the folders it had to make, one list per destination, in the build
# folder; packaging builds elsewhere and never touches it.
set -euo pipefail

usage() {
  cat <<'TEXT'
usage: scripts/install-tree.sh install|uninstall BUILD_DIR PREFIX [DESTDIR]

  install    runs 'cmake --install BUILD_DIR --prefix PREFIX' (into DESTDIR when
             given) and records in BUILD_DIR/installed/ every file it wrote and
             every folder that did not exist before; a second install to the
             same place adds to the record
  uninstall  removes the recorded files, then the recorded folders that are
             left empty, then the record; files that were there before the
             first install and folders holding anything else stay

The record is named after DESTDIR and PREFIX, so installs to several places
are each removed on their own.
TEXT
}

fail() { echo "install-tree.sh: $*" >&2; exit 1; }

[[ "${1:-}" == "--help" || "${1:-}" == "-h" ]] && { usage; exit 0; }
[[ $# -eq 3 || $# -eq 4 ]] || { usage >&2; exit 2; }
action=$1 build=$2 prefix=$3 destdir=${4:-}
[[ "$prefix" == /* ]] || fail "PREFIX must be an absolute path, not '$prefix'"
[[ -z "$destdir" || "$destdir" == /* ]] || fail "DESTDIR must be an absolute path, not '$destdir'"

target="$destdir$prefix"
records="$build/installed"
record="$records/$(printf '%s' "$target" | sha256sum | cut -c1-16).list"

# The record: a first line naming the destination, then "file PATH" and
# "folder PATH" lines (full paths, DESTDIR included).
install_tree() {
  [[ -f "$build/cmake_install.cmake" ]] || fail "$build is not a configured build: run 'make install'"
  # Which folders the install makes: every folder of a staged copy that is
  # missing from the destination now.
  local stage
  stage=$(mktemp -d)
  trap 'rm -rf "$stage"' RETURN
  DESTDIR="$stage" cmake --install "$build" --prefix "$prefix" >/dev/null
  local -a created=()
  while IFS= read -r -d '' folder; do
    local path="$destdir${folder#"$stage"}"
    [[ -e "$path" ]] || created+=("$path")
  done < <(find "$stage" -mindepth 1 -type d -print0)

  DESTDIR="$destdir" cmake --install "$build" --prefix "$prefix"
  mkdir -p "$records"
  {
    echo "# installed by make install into $target"
    [[ -f "$record" ]] && grep -v '^#' "$record"
    # CMake ends the manifest's last line without a line feed.
    while IFS= read -r file || [[ -n "$file" ]]; do
      echo "file $file"
    done <"$build/install_manifest.txt"
    for folder in "${created[@]}"; do
      echo "folder $folder"
    done
  } | awk '!seen[$0]++' >"$record.new"
  mv "$record.new" "$record"
  echo "Recorded what was installed in $record: 'make uninstall PREFIX=$prefix${destdir:+ DESTDIR=$destdir}' removes it."
}

uninstall_tree() {
  [[ -f "$record" ]] ||
    fail "nothing is recorded as installed into $target (no $record): install with 'make install PREFIX=$prefix${destdir:+ DESTDIR=$destdir}' first, or remove the files by hand"
  local kind path
  while read -r kind path; do
    [[ "$kind" == file ]] || continue
    if [[ -e "$path" || -L "$path" ]]; then
      rm -f -- "$path"
      echo "removed $path"
    fi
  done <"$record"
  # Deepest folders first, each only if nothing else is in it.
  grep '^folder ' "$record" | cut -d' ' -f2- | awk '{ print length($0) "\t" $0 }' | sort -rn |
    cut -f2- | while IFS= read -r path; do
      [[ -d "$path" ]] && rmdir --ignore-fail-on-non-empty -- "$path"
    done
  rm -f -- "$record"
  rmdir --ignore-fail-on-non-empty -- "$records" 2>/dev/null || true
}

case "$action" in
  install) install_tree ;;
  uninstall) uninstall_tree ;;
  *) usage >&2; exit 2 ;;
esac
