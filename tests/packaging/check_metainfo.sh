#!/usr/bin/env bash
# The software centres' entry is complete: appstreamcli's pedantic validation
# draws nothing beyond the note on the reverse-DNS ID's capital letter (and,
# from an AppStream older than 1.0, which does not know it yet, the note on the
# <developer> tag that replaces <developer_name>); every screenshot has a
# caption and is one of the pictures in docs/, where the project's site takes
# them from.
# Usage: check_metainfo.sh <source dir>
set -euo pipefail
src="$1"
metainfo="$src/packaging/org.velmoran.Velmoran.metainfo.xml"
failed=0
fail() {
    echo "FAIL: $*" >&2
    failed=1
}

log="$(appstreamcli validate --pedantic --no-net --no-color "$metainfo" 2>&1)" ||
    fail "appstreamcli validate --pedantic refuses the metainfo"
echo "$log"
allowed='cid-contains-uppercase-letter'
version="$(appstreamcli --version | grep -oE '[0-9]+\.[0-9.]+' | head -1)"
if [ "${version%%.*}" -lt 1 ]; then
    allowed="$allowed|unknown-tag developer\$"
fi
unexpected="$(grep -E '^[EWIP]: ' <<<"$log" | grep -vE "$allowed" || true)"
[ -z "$unexpected" ] || fail "appstreamcli notes beyond the ID's capital letter: $unexpected"

grep -q '<developer id="[^"]\+">' "$metainfo" || fail "no <developer id=...>"
! grep -q '<developer_name>' "$metainfo" || fail "the deprecated <developer_name> is still there"
grep -q '<content_rating type="oars-1.1"' "$metainfo" || fail "no content rating"

shots=$(grep -c '<screenshot[ >]' "$metainfo")
captions=$(grep -c '<caption>[^<]\+</caption>' "$metainfo")
[ "$shots" -ge 2 ] || fail "$shots screenshots, not the window and the Picture dialog"
[ "$captions" -eq "$shots" ] || fail "$shots screenshots but $captions captions"
for url in $(grep -oE '<image[^>]*>[^<]+</image>' "$metainfo" | sed -E 's/<[^>]+>//g'); do
    case "$url" in
    https://*) ;;
    *) fail "screenshot $url is not an https address" ;;
    esac
    [ -f "$src/docs/$(basename "$url")" ] || fail "screenshot $url is not a picture in docs/"
done
[ "$failed" -eq 0 ] && echo "the metainfo is complete and validates"
exit "$failed"
