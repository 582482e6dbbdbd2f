#!/usr/bin/env bash
# A packager's plain build: a fresh configure with CMake's default generator, Unix Makefiles (as
# Debian's own builds use), naming no preset and no build type, and a parallel build of the
# program, in a scratch folder; then the same build again, which must succeed too. The presets
# build with Ninja, which forgives a dependency that is not declared where a rule in another folder
# makes a file; a Makefile does not. The program built is optimised and hardened as the default
# preset's is (hardening_check.sh checks what lintian's hardening tags judge), and answers
# --version.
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
cmake -S "$SOURCE" -B "$build" -G "Unix Makefiles" >"$log" 2>&1 ||
    fail "the configure failed: $(tail -n 30 "$log")"
settings=$(grep -E '^(CMAKE_BUILD_TYPE|QUOLTERA_HARDENING):' "$build/CMakeCache.txt" | tr '\n' ' ')
grep -q '^CMAKE_BUILD_TYPE:STRING=RelWithDebInfo$' "$build/CMakeCache.txt" &&
    grep -q '^QUOLTERA_HARDENING:BOOL=ON$' "$build/CMakeCache.txt" ||
    fail "a build that names no type is not an optimised, hardened one: $settings"
cmake --build "$build" --target quoltera -j "$jobs" >>"$log" 2>&1 ||
    fail "the fresh build of the program failed: $(grep -m 5 -E 'Error|error|No rule' "$log"; tail -n 20 "$log")"
cmake --build "$build" --target quoltera -j "$jobs" >"$SCRATCH/rebuild.log" 2>&1 ||
    fail "the second build of the program failed: $(tail -n 20 "$SCRATCH/rebuild.log")"
version=$("$build/ui/quoltera" --version 2>&1) || fail "the program built does not answer --version: $version"
hardening=$(bash "$(dirname "$0")/hardening_check.sh" "$build/ui/quoltera" 2>&1) || fail "$hardening"
echo "PASS: $settings; built with $jobs jobs, built again; $version; $hardening"
rm -rf -- "$build"
