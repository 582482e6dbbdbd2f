#!/usr/bin/env bash
# A packager's plain build: a fresh configure with CMake's default generator, Unix Makefiles (as
# Debian's own builds use), and a parallel build of the program, in a scratch folder; then the
# same build again, which must succeed too. The presets build with Ninja, which
# forgives a dependency that is not declared where a rule in another folder makes a file; a
# Makefile does not. The program built answers --version.
#   makefiles_build.sh SOURCE_DIR SCRATCH_DIR
set -u -o pipefail
SOURCE=${1:?usage: makefiles_build.sh SOURCE_DIR SCRATCH_DIR}
SCRATCH=${2:?usage: makefiles_build.sh SOURCE_DIR SCRATCH_DIR}
fail() {
    echo "FAIL: $*" >&2
    exit 1
}
command -v make >/dev/null || fail "make is missing (Debian package make, in build-essential); scripts/deps installs it"
rm -rf -- "$SCRATCH"
mkdir -p "$SCRATCH" || fail "cannot create $SCRATCH"
build=$SCRATCH/build log=$SCRATCH/build.log
# At least two jobs, so that an undeclared order between two rules can show.
jobs=$(nproc)
[ "$jobs" -ge 2 ] || jobs=2
cmake -S "$SOURCE" -B "$build" -G "Unix Makefiles" -DCMAKE_BUILD_TYPE=Release >"$log" 2>&1 ||
    fail "the configure failed: $(tail -n 30 "$log")"
cmake --build "$build" --target quoltera -j "$jobs" >>"$log" 2>&1 ||
    fail "the fresh build of the program failed: $(grep -m 5 -E 'Error|error|No rule' "$log"; tail -n 20 "$log")"
cmake --build "$build" --target quoltera -j "$jobs" >"$SCRATCH/rebuild.log" 2>&1 ||
    fail "the second build of the program failed: $(tail -n 20 "$SCRATCH/rebuild.log")"
version=$("$build/ui/quoltera" --version 2>&1) || fail "the program built does not answer --version: $version"
echo "PASS: built with $jobs jobs, built again; $version"
rm -rf -- "$build"
