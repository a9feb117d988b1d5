#!/usr/bin/env bash
# Builds the Debian package from a build tree and runs Debian's own checker,
# lintian, on it: any error or warning fails. Tags lintian shows only as
# information or pedantic notes are printed but pass.
# Usage: lintian_package.sh <build dir> <work dir>
set -euo pipefail
build="$1"
work="$2"

rm -rf "$work"
mkdir -p "$work"
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/pkg" >"$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log" >&2; echo "FAIL: cpack could not build the package" >&2; exit 1; }
shopt -s nullglob
debs=("$work"/pkg/velmoran_*.deb)
[ ${#debs[@]} -eq 1 ] || { echo "FAIL: expected one package, found: $(ls "$work/pkg")" >&2; exit 1; }

status=0
lintian --fail-on error,warning --display-level '>=info' --no-tag-display-limit "${debs[0]}" \
    >"$work/lintian.log" 2>&1 || status=$?
cat "$work/lintian.log"
if [ "$status" -ne 0 ] || grep -qE '^[EW]: ' "$work/lintian.log"; then
    echo "FAIL: lintian reports errors or warnings (exit status $status)" >&2
    exit 1
fi
rm -rf "$work"
echo "lintian: $(basename "${debs[0]}") has no error and no warning"
