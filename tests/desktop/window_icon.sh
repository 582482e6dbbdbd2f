#!/usr/bin/env bash
# The window carries the program's icon for the window manager and task bars (_NET_WM_ICON): the
# drawing at every rendered size, pixel for pixel.
#   window_icon.sh PROGRAM ARTEFACTS_DIR ICON_DIR   (ICON_DIR: the renderings, SIZE.png)
source "$(dirname "$0")/lib.sh" "$@"
ICON_DIR=${3:?usage: window_icon.sh PROGRAM ARTEFACTS_DIR ICON_DIR}
desk_require_tools
desk_start_screen
desk_start_program
desk_shot window

# One number a line: width, height, then that many ARGB pixels; again for every size.
xprop -len 100000000 -id "$WIN" -f _NET_WM_ICON 32c _NET_WM_ICON >"$DESK_ARTEFACTS/net_wm_icon.txt" ||
    fail "xprop could not read the window's properties"
grep -q '_NET_WM_ICON(CARDINAL) = [0-9]' "$DESK_ARTEFACTS/net_wm_icon.txt" ||
    fail "the window has no _NET_WM_ICON: $(head -c 200 "$DESK_ARTEFACTS/net_wm_icon.txt")"
sed 's/^[^=]*= //' "$DESK_ARTEFACTS/net_wm_icon.txt" | tr -d ' ' | tr ',' '\n' >"$DESK_ARTEFACTS/icon-values.txt"

status=0
sizes=$(awk '{ v[NR] = $1 } END { for (i = 1; i < NR; i += 2 + v[i] * v[i + 1]) print v[i] "x" v[i + 1] }' \
    "$DESK_ARTEFACTS/icon-values.txt" | sort -n | tr '\n' ' ')
note "sizes in _NET_WM_ICON: $sizes"
for png in "$ICON_DIR"/*.png; do
    size=$(basename "$png" .png)
    # The rendering as ARGB numbers, beside the window's pixels of that size: the alpha of every
    # pixel must match, and the colour of every opaque one (the platform keeps pixels
    # premultiplied, which may shift the colour of a translucent edge pixel by a step).
    differences=$(convert "$png" -depth 8 rgba:- | od -An -v -tu1 | tr -s ' ' '\n' | grep . |
        awk -v size="$size" '
            NR == FNR { v[NR] = $1; n = NR; next }
            { c[++k] = $1 }
            END {
                for (i = 1; i < n; i += 2 + v[i] * v[i + 1]) if (v[i] == size && v[i + 1] == size) at = i + 2
                if (!at) { print "missing"; exit }
                if (k != 4 * size * size) { print "unreadable"; exit }
                bad = 0
                for (p = 0; p < size * size; p++) {
                    argb = v[at + p]; a = int(argb / 16777216)
                    r = int(argb / 65536) % 256; g = int(argb / 256) % 256; b = argb % 256
                    if (a != c[4 * p + 4] || (a == 255 && (r != c[4 * p + 1] || g != c[4 * p + 2] || b != c[4 * p + 3]))) bad++
                }
                print bad
            }' "$DESK_ARTEFACTS/icon-values.txt" -)
    case $differences in
    0) note "${size}x$size: as rendered" ;;
    missing) echo "FAIL: no ${size}x$size icon in _NET_WM_ICON (has $sizes)"; status=1 ;;
    *) echo "FAIL: the ${size}x$size icon differs from $png ($differences)"; status=1 ;;
    esac
done
[ "$status" = 0 ] && note "PASS"
exit "$status"
