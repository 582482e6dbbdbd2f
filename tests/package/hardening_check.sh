#!/usr/bin/env bash
# Whether a program is built with Debian's hardening, as lintian judges a package's programs: a
# position-independent executable, its relocations read-only after loading (RELRO) and bound at
# load time (BIND_NOW), the stack protector in use, and the fortified variants of the C library's
# functions (_FORTIFY_SOURCE) called. Prints one line per missing feature and fails; prints what
# it found and succeeds otherwise.
#   hardening_check.sh PROGRAM
set -u -o pipefail
PROGRAM=${1:?usage: hardening_check.sh PROGRAM}
command -v readelf >/dev/null || { echo "FAIL: readelf is missing (Debian package binutils)" >&2; exit 1; }
header=$(readelf -h "$PROGRAM" 2>&1) || { echo "FAIL: $PROGRAM is no ELF file: $header" >&2; exit 1; }
dynamic=$(readelf -d "$PROGRAM")
segments=$(readelf -lW "$PROGRAM")
symbols=$(readelf --dyn-syms -W "$PROGRAM")
missing=()
grep -q 'Type: *DYN' <<<"$header" && grep -q 'FLAGS_1.*PIE' <<<"$dynamic" || missing+=("not position-independent (no PIE)")
grep -q 'GNU_RELRO' <<<"$segments" || missing+=("no read-only relocations (RELRO)")
grep -q -E '\(FLAGS\).*BIND_NOW|FLAGS_1.*NOW' <<<"$dynamic" || missing+=("not bound at load time (BIND_NOW)")
grep -q -w '__stack_chk_fail' <<<"$symbols" || missing+=("no stack protector (__stack_chk_fail)")
fortified=$(grep -o -E '__[a-z0-9_]+_chk\b' <<<"$symbols" | grep -v -x '__stack_chk' | sort -u | tr '\n' ' ')
[ -n "$fortified" ] || missing+=("no fortified functions (_FORTIFY_SOURCE)")
if [ "${#missing[@]}" -gt 0 ]; then
    echo "FAIL: $PROGRAM: $(printf '%s; ' "${missing[@]}")" >&2
    exit 1
fi
echo "hardened: PIE, RELRO, BIND_NOW, stack protector, fortified: $fortified"
