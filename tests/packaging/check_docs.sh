#!/usr/bin/env bash
# The documents that name the version or the options agree with the build:
# the changelog's and the metainfo's latest release is the project's version,
# the emulator's manual page describes every option its --help lists, and the
# program's manual page every variable the phone library reads.
# Usage: check_docs.sh <source dir> <build dir> <version> <emulator>
set -euo pipefail
src="$1"
build="$2"
version="$3"
emulator="$4"
failed=0
fail() {
    echo "FAIL: $*" >&2
    failed=1
}

changelog="$(dpkg-parsechangelog -l "$src/packaging/changelog" -S Version)"
[ "$changelog" = "$version" ] || fail "packaging/changelog's latest entry is $changelog, not $version"
release="$(grep -o '<release version="[^"]*"' "$src/packaging/org.velmoran.Velmoran.metainfo.xml" |
    head -1 | cut -d'"' -f2)"
[ "$release" = "$version" ] || fail "the metainfo's latest release is $release, not $version"

# In roff source a minus sign is written \-.
page="$build/packaging/man/velmoran-phone-emulator.1"
for option in $("$emulator" --help | grep -oE '(^|[ ,])--?[a-z][a-z-]*' | tr -d ' ,' | sort -u); do
    grep -qF -- "$(sed 's/-/\\-/g' <<<"$option")" "$page" ||
        fail "velmoran-phone-emulator(1) does not describe $option"
done
page="$build/packaging/man/velmoran.1"
for variable in $(grep -oE 'GBP_[A-Z_]+' "$src/gbp/include/GBP.h" | grep -vE '^GBP_(OK|NO_ANSWER|REFUSED|LINE_ERROR|NOT_OPEN|BAD_ARGUMENT|PORT_ERROR|TRUNCATED|API|CALL|BUILDING_LIBRARY|H)$' | sort -u); do
    grep -qF "$variable" "$page" || fail "velmoran(1) does not describe $variable"
done
[ "$failed" -eq 0 ] && echo "changelog, metainfo and manual pages agree with version $version and the programs"
exit "$failed"
