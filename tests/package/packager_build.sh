#!/usr/bin/env bash
# A packager's build, as Debian's rules make it when the tests are not to run: a fresh configure
# with CMake's default generator, Unix Makefiles (as Debian's own builds use), naming no preset and
# no build type, with BUILD_TESTING off and every package only the tests and benchmarks use made
# unfindable, as on a machine with the build dependencies alone; a parallel build of everything
# it builds, in a scratch folder; the same build again, which must succeed too; and
# `cmake --install` into a scratch root. The configure looks for no test program (its cache names
# none of them); the program installed is optimised and hardened as the default preset's is
# (hardening_check.sh checks what lintian's hardening tags judge), and answers --version. The
# presets build with Ninja, which forgives a dependency that is not declared where a rule in
# another folder makes a file; a Makefile does not.
# First, the same configure with the tests on must stop on one line that names the Debian
# packages of the test libraries it could not find.
#   packager_build.sh SOURCE_DIR SCRATCH_DIR
set -u -o pipefail
SOURCE=${1:?usage: packager_build.sh SOURCE_DIR SCRATCH_DIR}
SCRATCH=${2:?usage: packager_build.sh SOURCE_DIR SCRATCH_DIR}
fail() {
    echo "FAIL: $*" >&2
    exit 1
}
command -v make >/dev/null || fail "make is missing (Debian package make, in build-essential); scripts/deps installs it"
rm -rf -- "$SCRATCH"
mkdir -p "$SCRATCH" || fail "cannot create $SCRATCH"
build=$SCRATCH/build log=$SCRATCH/build.log root=$SCRATCH/root
# At least two jobs, so that an undeclared order between two rules can show.
jobs=$(nproc)
[ "$jobs" -ge 2 ] || jobs=2
unfindable=(-DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON)

cmake -S "$SOURCE" -B "$SCRATCH/with-tests" -G "Unix Makefiles" "${unfindable[@]}" \
    >"$SCRATCH/with-tests.log" 2>&1 && fail "the tests' configure without their libraries succeeded"
said=$(grep -E '^ +The tests need' "$SCRATCH/with-tests.log")
[ "$(wc -l <<<"$said")" = 1 ] && grep -q 'libgtest-dev.*libbenchmark-dev' <<<"$said" ||
    fail "the tests' configure without their libraries did not stop on one line naming their packages: $(cat "$SCRATCH/with-tests.log")"
rm -rf -- "$SCRATCH/with-tests"

cmake -S "$SOURCE" -B "$build" -G "Unix Makefiles" -DBUILD_TESTING=OFF "${unfindable[@]}" >"$log" 2>&1 ||
    fail "the packager's configure failed: $(tail -n 30 "$log")"
settings=$(grep -E '^(CMAKE_BUILD_TYPE|QUOLTERA_HARDENING):' "$build/CMakeCache.txt" | tr '\n' ' ')
grep -q '^CMAKE_BUILD_TYPE:STRING=RelWithDebInfo$' "$build/CMakeCache.txt" &&
    grep -q '^QUOLTERA_HARDENING:BOOL=ON$' "$build/CMakeCache.txt" ||
    fail "a build that names no type is not an optimised, hardened one: $settings"
# What only the tests and benchmarks use; the configure must not even have looked for it.
looked=$(grep -i -E 'clang-format|dbus-run-session|python|gtest|benchmark' "$build/CMakeCache.txt" |
    grep -v '^CMAKE_DISABLE_FIND_PACKAGE_')
[ -z "$looked" ] || fail "the packager's configure looked for what only the tests use: $looked"
cmake --build "$build" -j "$jobs" >>"$log" 2>&1 ||
    fail "the fresh build failed: $(grep -m 5 -E 'Error|error|No rule' "$log"; tail -n 20 "$log")"
cmake --build "$build" -j "$jobs" >"$SCRATCH/rebuild.log" 2>&1 ||
    fail "the second build failed: $(tail -n 20 "$SCRATCH/rebuild.log")"
DESTDIR=$root cmake --install "$build" >"$SCRATCH/install.log" 2>&1 ||
    fail "the install failed: $(tail -n 20 "$SCRATCH/install.log")"
program=$root/usr/local/bin/quoltera
version=$(env -u DISPLAY -u WAYLAND_DISPLAY "$program" --version 2>&1) ||
    fail "the program installed does not answer --version: $version"
hardening=$(bash "$(dirname "$0")/hardening_check.sh" "$program" 2>&1) || fail "$hardening"
echo "PASS: $settings; built with $jobs jobs, built again, installed; $version; $hardening"
rm -rf -- "$build" "$root"
