#!/usr/bin/env bash
# `cmake --install` of a build puts the program, its launcher, its metadata and its icon where
# desktops look for them, nothing else, and all of it valid:
#   install_tree.sh BUILD_DIR SCRATCH_DIR
set -u -o pipefail
BUILD=${1:?usage: install_tree.sh BUILD_DIR SCRATCH_DIR}
SCRATCH=${2:?usage: install_tree.sh BUILD_DIR SCRATCH_DIR}
fail() {
    echo "FAIL: $*" >&2
    exit 1
}
for tool in desktop-file-validate:desktop-file-utils appstreamcli:appstream identify:imagemagick \
    rsvg-convert:librsvg2-bin; do
    command -v "${tool%%:*}" >/dev/null || fail "${tool%%:*} is missing (Debian package ${tool#*:}); scripts/deps installs it"
done
rm -rf -- "$SCRATCH"
mkdir -p "$SCRATCH" || fail "cannot create $SCRATCH"
prefix=$SCRATCH/prefix
cmake --install "$BUILD" --prefix "$prefix" >"$SCRATCH/install.log" 2>&1 || fail "cmake --install failed: $(cat "$SCRATCH/install.log")"

sizes='16 22 24 32 48 64 128 256'
expected="bin/quoltera
share/applications/quoltera.desktop
share/doc/quoltera/copyright
share/icons/hicolor/scalable/apps/quoltera.svg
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

# The same, checked by AppStream over a tree installed as a package installs it.
DESTDIR=$SCRATCH/root cmake --install "$BUILD" --prefix /usr >>"$SCRATCH/install.log" 2>&1 ||
    fail "cmake --install with DESTDIR failed: $(cat "$SCRATCH/install.log")"
tree_report=$(appstreamcli validate-tree --no-net "$SCRATCH/root" 2>&1) ||
    fail "appstreamcli validate-tree rejects the installed tree: $tree_report"
! grep -q dir-no-metadata-found <<<"$tree_report" || fail "appstreamcli found no metadata in the installed tree"
echo "PASS: $(wc -l <<<"$actual") files installed, all valid"
