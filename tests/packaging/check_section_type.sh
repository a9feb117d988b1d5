#!/usr/bin/env bash
# The section files' own type as the desktop sees it: a MIME database made
# from the system's types and the package's file tells a section file by its
# name and by its content, and leaves ".sec" files to another program that
# claims them; the desktop entry opens the type with the program.
# Usage: check_section_type.sh <source dir> <work dir> <sample section file>
set -euo pipefail
source="$1"
work="$2"
sample="$3"

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

rm -rf "$work"
mkdir -p "$work/data/mime/packages" "$work/files" "$work/other/mime/packages"
cp /usr/share/mime/packages/freedesktop.org.xml "$work/data/mime/packages/"
cp "$source/packaging/org.velmoran.Velmoran.mime.xml" "$work/data/mime/packages/org.velmoran.Velmoran.xml"
update-mime-database "$work/data/mime" >/dev/null 2>&1 || fail "update-mime-database refused the file"

# gio reads the database of XDG_DATA_HOME and of XDG_DATA_DIRS.
type_of() {
    XDG_DATA_HOME="$1" XDG_DATA_DIRS="$1" gio info -a standard::content-type "$2" |
        sed -n 's/^ *standard::content-type: //p'
}

ours=application/x-velmoran-section
cp "$sample" "$work/files/16-04.sec"
cp "$sample" "$work/files/saved-entry"
head -c 5565 /dev/zero | tr '\0' '\377' >"$work/files/blank.bin"
printf 'plain text, not a section\n' >"$work/files/notes.txt"
head -c 5565 /dev/urandom >"$work/files/random.bin"
# name | expected type
cases=(
    "16-04.sec|$ours"
    "saved-entry|$ours"
    "blank.bin|$ours"
    "notes.txt|text/plain"
    "random.bin|application/octet-stream"
)
for case in "${cases[@]}"; do
    name="${case%%|*}"
    want="${case#*|}"
    got="$(type_of "$work/data" "$work/files/$name")"
    [ "$got" = "$want" ] || fail "$name is $got, expected $want"
done

# Another program's type for "*.sec", at the default weight: its files keep
# its type, whatever their content.
cp "$work/data/mime/packages/"*.xml "$work/other/mime/packages/"
cat >"$work/other/mime/packages/other-sec.xml" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<mime-info xmlns="http://www.freedesktop.org/standards/shared-mime-info">
  <mime-type type="application/x-other-security-catalog">
    <comment>another program's .sec files</comment>
    <glob pattern="*.sec"/>
  </mime-type>
</mime-info>
XML
update-mime-database "$work/other/mime" >/dev/null 2>&1 || fail "update-mime-database refused the other type"
printf 'not ours\n' >"$work/files/catalog.sec"
got="$(type_of "$work/other" "$work/files/catalog.sec")"
[ "$got" = application/x-other-security-catalog ] || fail "the other program's catalog.sec is $got"
got="$(type_of "$work/other" "$work/files/saved-entry")"
[ "$got" = "$ours" ] || fail "beside the other type, a section file without the name is $got"

# The desktop entry takes one file and lists the type.
entry="$source/packaging/org.velmoran.Velmoran.desktop"
grep -qx 'Exec=velmoran %f' "$entry" || fail "the desktop entry's Exec takes no file: $(grep '^Exec=' "$entry")"
grep -qx "MimeType=$ours;" "$entry" || fail "the desktop entry lists no $ours"
mkdir -p "$work/data/applications"
cp "$entry" "$work/data/applications/"
update-desktop-database "$work/data/applications" || fail "update-desktop-database refused the entry"
grep -q "^$ours=org.velmoran.Velmoran.desktop" "$work/data/applications/mimeinfo.cache" ||
    fail "the desktop database does not open $ours with Velmoran: $(cat "$work/data/applications/mimeinfo.cache")"
rm -rf "$work"
echo "section file type checked"
