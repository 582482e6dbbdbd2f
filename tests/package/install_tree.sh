#!/usr/bin/env bash
# `cmake --install` of a build puts the program, its launcher, its metadata, its icon, its manual
# page and its changelog where desktops and `man` look for them, nothing else, and all of it valid:
#   install_tree.sh BUILD_DIR SCRATCH_DIR
set -u -o pipefail
BUILD=${1:?usage: install_tree.sh BUILD_DIR SCRATCH_DIR}
SCRATCH=${2:?usage: install_tree.sh BUILD_DIR SCRATCH_DIR}
fail() {
    echo "FAIL: $*" >&2
    exit 1
}
for tool in desktop-file-validate:desktop-file-utils appstreamcli:appstream identify:imagemagick \
    rsvg-convert:librsvg2-bin mandoc:mandoc man:man-db; do
    command -v "${tool%%:*}" >/dev/null || fail "${tool%%:*} is missing (Debian package ${tool#*:}); scripts/deps installs it"
done
rm -rf -- "$SCRATCH"
mkdir -p "$SCRATCH" || fail "cannot create $SCRATCH"
prefix=$SCRATCH/prefix
cmake --install "$BUILD" --prefix "$prefix" >"$SCRATCH/install.log" 2>&1 || fail "cmake --install failed: $(cat "$SCRATCH/install.log")"

sizes='16 22 24 32 48 64 128 256'
expected="bin/quoltera
share/applications/quoltera.desktop
share/doc/quoltera/changelog.gz
share/doc/quoltera/copyright
share/icons/hicolor/scalable/apps/quoltera.svg
share/man/man1/quoltera.1.gz
share/metainfo/org.example.quoltera.metainfo.xml"
for size in $sizes; do expected+=$'\n'"share/icons/hicolor/${size}x$size/apps/quoltera.png"; done
actual=$(cd "$prefix" && find . -type f -o -type l | sed 's|^\./||' | sort)
[ "$actual" = "$(sort <<<"$expected")" ] ||
    fail "the installed files differ from the expected ones:"$'\n'"$(diff <(sort <<<"$expected") <(echo "$actual"))"
[ -x "$prefix/bin/quoltera" ] || fail "bin/quoltera is not executable"

desktop=$prefix/share/applications/quoltera.desktop
metainfo=$prefix/share/metainfo/org.example.quoltera.metainfo.xml
desktop-file-validate "$desktop" || fail "desktop-file-validate rejects the launcher"
appstreamcli validate --no-net "$metainfo" || fail "appstreamcli rejects the metainfo"

for size in $sizes; do
    png=$prefix/share/icons/hicolor/${size}x$size/apps/quoltera.png
    got=$(identify -format '%m %wx%h' "$png" 2>&1) || fail "$png is not readable: $got"
    [ "$got" = "PNG ${size}x$size" ] || fail "$png is \"$got\", expected a PNG of ${size}x$size"
done
svg=$prefix/share/icons/hicolor/scalable/apps/quoltera.svg
rsvg-convert --width 48 --height 48 --output "$SCRATCH/svg-48.png" "$svg" ||
    fail "the scalable icon cannot be drawn"

# The names that tie the pieces together: Exec runs the installed program; Icon and the launcher's
# own name are the program's, which under Wayland is the application id the window reports; the
# metadata launches this launcher and is named after its id.
key() { sed -n "s/^$1=//p" "$desktop"; }
[ "$(key Exec)" = quoltera ] || fail "the launcher runs \"$(key Exec)\", not quoltera"
[ "$(key Icon)" = quoltera ] || fail "the launcher's icon is \"$(key Icon)\", not quoltera"
grep -q '<launchable type="desktop-id">quoltera.desktop</launchable>' "$metainfo" ||
    fail "the metainfo does not launch quoltera.desktop"
grep -q '<id>org.example.quoltera</id>' "$metainfo" || fail "the metainfo's id is not its file's name"

# The manual page: man finds it in the installed tree and shows it, and neither of the two linters
# finds fault with it (mandoc's style notes included).
page=$prefix/share/man/man1/quoltera.1.gz
shown=$(MANPATH=$prefix/share/man MANWIDTH=80 man quoltera 2>&1) || fail "man cannot show the installed page: $shown"
grep -q '^QUOLTERA(1)' <<<"$shown" && grep -q -- '--version' <<<"$shown" ||
    fail "man shows no page of quoltera(1): $(head -c 500 <<<"$shown")"
lint=$(zcat "$page" | mandoc -T lint -W style 2>&1) || fail "mandoc -T lint finds fault with the manual page: $lint"
# What Debian's own check runs.
lint=$(LC_ALL=C.UTF-8 man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null)
[ -z "$lint" ] || fail "man --warnings finds fault with the manual page: $lint"
# Compressed at the highest level, with neither a file name nor a time in the header, so that the
# same text always makes the same bytes: flags 0, time 0, extra flags 2 (the highest level).
for gz in "$page" "$prefix/share/doc/quoltera/changelog.gz"; do
    header=$(od -An -tx1 -N9 "$gz" | tr -d ' \n')
    [ "${header:0:6}" = 1f8b08 ] && [ "${header:6:10}" = 0000000000 ] && [ "${header:16:2}" = 02 ] ||
        fail "$gz is not compressed with gzip -n -9: header $header"
done

# The same, checked by AppStream over a tree installed as a package installs it.
DESTDIR=$SCRATCH/root cmake --install "$BUILD" --prefix /usr >>"$SCRATCH/install.log" 2>&1 ||
    fail "cmake --install with DESTDIR failed: $(cat "$SCRATCH/install.log")"
tree_report=$(appstreamcli validate-tree --no-net "$SCRATCH/root" 2>&1) ||
    fail "appstreamcli validate-tree rejects the installed tree: $tree_report"
! grep -q dir-no-metadata-found <<<"$tree_report" || fail "appstreamcli found no metadata in the installed tree"
echo "PASS: $(wc -l <<<"$actual") files installed, all valid"
