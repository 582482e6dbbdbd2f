#!/usr/bin/env bash
# CPack builds a .deb whose dependencies name what the program needs at run time, the
# shared-library scan's and the two it cannot see, and which recommends Qt's translations; its
# files are the installed tree; lintian finds no error or warning in it, and nothing about
# hardening or stripping among its notes; the project's version is the one its control data, its
# metadata, its changelog, its manual page and its program's --version show, and its description,
# its latest changelog entry and its metadata's latest release tell of pausing; unpacked into a
# scratch root, its program opens its window on a private X screen, dances and closes with exit
# code 0.
#   deb_package.sh BUILD_DIR SCRATCH_DIR VERSION
BUILD=${1:?usage: deb_package.sh BUILD_DIR SCRATCH_DIR VERSION}
SCRATCH=${2:?usage: deb_package.sh BUILD_DIR SCRATCH_DIR VERSION}
VERSION=${3:?usage: deb_package.sh BUILD_DIR SCRATCH_DIR VERSION}
rm -rf -- "$SCRATCH"
mkdir -p "$SCRATCH/artefacts"
root=$SCRATCH/root
fail() {
    echo "FAIL: $*" >&2
    exit 1
}
note() { echo "$*"; }
for tool in cpack:cmake dpkg-deb:dpkg dpkg-shlibdeps:dpkg-dev readelf:binutils lintian:lintian; do
    command -v "${tool%%:*}" >/dev/null || fail "${tool%%:*} is missing (Debian package ${tool#*:}); scripts/deps installs it"
done

cpack --config "$BUILD/CPackConfig.cmake" -B "$SCRATCH/cpack" >"$SCRATCH/cpack.log" 2>&1 ||
    fail "cpack failed: $(cat "$SCRATCH/cpack.log")"
debs=("$SCRATCH"/cpack/*.deb)
[ "${#debs[@]}" = 1 ] && [ -f "${debs[0]}" ] || fail "cpack made no single .deb: ${debs[*]}"
deb=${debs[0]}
note "package: $(basename "$deb")"

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = quoltera ] || fail "the package is called \"$(field Package)\""
[ "$(field Architecture)" = "$(dpkg --print-architecture)" ] || fail "the package is for \"$(field Architecture)\""
depends=$(field Depends)
note "Depends: $depends"
# Each dependency's name, without its version; every one must be a package this machine has
# installed (the program runs here), so a misspelt name cannot pass.
names=$(tr ',' '\n' <<<"$depends" | sed 's/(.*)//; s/|.*//; s/ //g' | grep .)
for needed in qt6-qpa-plugins fonts-dejavu-core libqt6widgets6 libqt6gui6 libqt6core6 libstdc++6 libc6; do
    grep -qx "$needed" <<<"$names" || fail "the package does not depend on $needed: $depends"
done
for name in $names; do
    dpkg-query -W -f='${Status}' "$name" 2>/dev/null | grep -q 'install ok installed' ||
        fail "the dependency $name is no package installed here"
done
# Qt's translations, which the program loads when they are there.
[ "$(field Recommends)" = qt6-translations-l10n ] || fail "the package recommends \"$(field Recommends)\", not qt6-translations-l10n"

listed=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $NF }' | sed 's|^\./||' | sort)
expected="usr/bin/quoltera
usr/share/applications/quoltera.desktop
usr/share/doc/quoltera/changelog.gz
usr/share/doc/quoltera/copyright
usr/share/icons/hicolor/scalable/apps/quoltera.svg
usr/share/man/man1/quoltera.1.gz
usr/share/metainfo/org.example.quoltera.metainfo.xml"
for size in 16 22 24 32 48 64 128 256; do expected+=$'\n'"usr/share/icons/hicolor/${size}x$size/apps/quoltera.png"; done
[ "$listed" = "$(sort <<<"$expected")" ] ||
    fail "the package's files differ from the expected ones:"$'\n'"$(diff <(sort <<<"$expected") <(echo "$listed"))"

# Debian's judgement, with no override: no error, no warning; and among the notes (-I) none about
# hardening (the flags the package build must use) or about sections that stripping leaves. One
# run of lintian gives both: the notes are shown, and only an error or a warning fails it.
lintian -I --fail-on error,warning "$deb" >"$SCRATCH/lintian.log" 2>&1 ||
    fail "lintian finds errors or warnings: $(grep -v 'root privileges' "$SCRATCH/lintian.log")"
! grep -E '^[EWI]: quoltera: (hardening-|binary-has-unneeded-section)' "$SCRATCH/lintian.log" ||
    fail "lintian notes the build or the stripping: $(grep -E '^[EWI]:' "$SCRATCH/lintian.log")"
note "lintian's notes: $(grep -c -E '^[EWI]:' "$SCRATCH/lintian.log") $(grep -E '^[EWI]:' "$SCRATCH/lintian.log" | tr '\n' ' ')"

dpkg -x "$deb" "$root" || fail "dpkg -x could not unpack the package"
! readelf -d "$root/usr/bin/quoltera" | grep -q -E 'RPATH|RUNPATH' ||
    fail "the packaged program looks for libraries in: $(readelf -d "$root/usr/bin/quoltera" | grep -E 'RPATH|RUNPATH')"

# One version everywhere, the project's.
versions="control data: $(field Version)
metadata: $(sed -n 's/.*<release version="\([^"]*\)".*/\1/p' "$root/usr/share/metainfo/org.example.quoltera.metainfo.xml" | head -n 1)
changelog: $(zcat "$root/usr/share/doc/quoltera/changelog.gz" | sed -n '1s/^quoltera (\([^)]*\)).*/\1/p')
manual page: $(zcat "$root/usr/share/man/man1/quoltera.1.gz" | sed -n 's/^\.TH .* "quoltera \([^"]*\)".*/\1/p')
--version: $(env -u DISPLAY -u WAYLAND_DISPLAY "$root/usr/bin/quoltera" --version 2>&1 | sed -n 's/^quoltera //p')"
note "versions: $(tr '\n' ';' <<<"$versions")"
while read -r line; do
    [ "${line#*: }" = "$VERSION" ] || fail "the $line, not the project's $VERSION"
done <<<"$versions"
# The metadata's latest release and the changelog's latest entry are of the same day.
released=$(sed -n 's/.*<release version="[^"]*" date="\([^"]*\)".*/\1/p' "$root/usr/share/metainfo/org.example.quoltera.metainfo.xml" | head -n 1)
entry_day=$(date -u -d "$(zcat "$root/usr/share/doc/quoltera/changelog.gz" | sed -n 's/^ -- .*>  //p' | head -n 1)" +%F) ||
    fail "the changelog's latest entry has no date"
[ "$released" = "$entry_day" ] || fail "the metadata's release is of $released, the changelog's latest entry of $entry_day"

# What the version brings, told where a user looks: pausing, in the package's description, the
# changelog's latest entry and the metadata's latest release.
metainfo=$root/usr/share/metainfo/org.example.quoltera.metainfo.xml
latest_entry=$(zcat "$root/usr/share/doc/quoltera/changelog.gz" | awk 'NR > 1 && /^quoltera \(/ { exit } { print }')
latest_release=$(awk '/<release / { on = 1 } on { print } on && /<\/release>|\/>/ { exit }' "$metainfo")
for place in "package description:$(field Description)" "changelog's latest entry:$latest_entry" \
    "metadata's latest release:$latest_release"; do
    grep -q -i 'paused' <<<"${place#*:}" || fail "the ${place%%:*} does not tell of pausing: ${place#*:}"
done

# The desktop tests' check that a program opens, dances and closes (tests/desktop).
/usr/bin/python3 -m pytest -p no:cacheprovider -q -s -rfE \
    "$(dirname "$0")/../desktop/test_dances_and_closes.py::test_opens_dances_and_closes_with_zero" \
    --program="$root/usr/bin/quoltera" --artefacts="$SCRATCH/artefacts" ||
    fail "the unpacked program did not open, dance and close with exit code 0 (see above)"
note "PASS: the unpacked program danced and closed with exit code 0"
