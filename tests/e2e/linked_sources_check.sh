#!/bin/sh
# Fails when a source file under src/ is compiled into the libraries but
# neither program uses it: no symbol that its object file defines (strong
# globals: functions, data, constants) is in quillark or quillark-cli.
# Entry points (main.cpp) are the programs themselves and are not checked, nor
# the other system's sources (*_win.cpp and the Windows window, src/winapp, on
# Linux), which CMake never builds here.
set -eu

usage() {
    cat <<'USAGE'
usage: linked_sources_check.sh SOURCE_DIR BUILD_DIR PROGRAM...

For every SOURCE_DIR/src/**/*.cpp except main.cpp, finds its object file
under BUILD_DIR/src and checks that some strong global symbol it defines
appears in `nm` of at least one PROGRAM. Prints each source file that no
program uses (or whose object file is missing) and exits 1 if there is
one; exits 0 when every source file is used.
USAGE
}

if [ "${1:-}" = "--help" ] || [ "${1:-}" = "-h" ]; then
    usage
    exit 0
fi
if [ $# -lt 3 ]; then
    usage >&2
    exit 2
fi
source_dir=$1
build_dir=$(cd "$2" && pwd)
shift 2

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for program in "$@"; do
    if [ ! -x "$program" ]; then
        echo "linked_sources_check: no program at $program: build it first" >&2
        exit 2
    fi
    nm --defined-only "$program" | awk 'NF >= 3 { print $3 }'
done | sort -u >"$work/programs"

# The object file of src/FOLDER/FILE.cpp: in the folder's own target
# (src/FOLDER/CMakeFiles/T.dir/FILE.cpp.o) or in a target of src/CMakeLists.txt
# (src/CMakeFiles/T.dir/FOLDER/FILE.cpp.o).
object_of() {
    relative=$1
    folder=${relative%%/*}
    file=${relative#*/}
    for candidate in "$build_dir"/src/CMakeFiles/*.dir/"$relative".o \
        "$build_dir"/src/"$folder"/CMakeFiles/*.dir/"$file".o; do
        if [ -f "$candidate" ]; then
            echo "$candidate"
            return 0
        fi
    done
    return 1
}

unused=0
cd "$source_dir/src"
for source in $(find . -name '*.cpp' ! -name main.cpp ! -name '*_win.cpp' ! -path './winapp/*' | sed 's|^\./||' | sort); do
    if ! object=$(object_of "$source"); then
        echo "src/$source: no object file under $build_dir/src (is it in a target?)"
        unused=1
        continue
    fi
    nm --defined-only -g "$object" | awk '$2 ~ /^[TDBR]$/ { print $3 }' | sort -u >"$work/defined"
    if [ -z "$(comm -12 "$work/defined" "$work/programs" | head -n 1)" ]; then
        echo "src/$source: neither program uses anything it defines"
        unused=1
    fi
done
if [ "$unused" -ne 0 ]; then
    echo "linked_sources_check: delete the unused code, or call it where the program needs it" >&2
    exit 1
fi
echo "linked_sources_check: every source file is used by a program"
