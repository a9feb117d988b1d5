#!/usr/bin/env bash
# Builds the Debian package from a build tree, unpacks it into a throw-away
# folder and checks what a user would get: the files in their places, the
# package's name, version and dependencies, the phone library in its private
# folder found through the program's own run path (and LD_LIBRARY_PATH still
# able to put another in its place), and the installed program starting
# headless.
# Usage: check_package.sh <build dir> <work dir> <version>
set -euo pipefail
build="$1"
work="$2"
version="$3"

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

rm -rf "$work"
mkdir -p "$work"
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/pkg" >"$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log" >&2; fail "cpack could not build the package"; }
shopt -s nullglob
debs=("$work"/pkg/velmoran_"$version"_*.deb)
[ ${#debs[@]} -eq 1 ] || fail "expected one velmoran_${version}_*.deb, found: $(ls "$work/pkg")"
deb="${debs[0]}"

[ "$(dpkg-deb -f "$deb" Package)" = velmoran ] || fail "package name is $(dpkg-deb -f "$deb" Package)"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "package version is $(dpkg-deb -f "$deb" Version)"
depends="$(dpkg-deb -f "$deb" Depends)"
for needed in libqt6widgets6 libqt6gui6 libc6 qt6-qpa-plugins qt6-image-formats-plugins; do
    [[ "$depends" == *"$needed"* ]] || fail "Depends lacks $needed: $depends"
done
# Qt's Wayland plugin recommended, so that a Wayland desktop shows the window
# natively and not through XWayland.
recommends="$(dpkg-deb -f "$deb" Recommends)"
[[ "$recommends" == *qt6-wayland* ]] || fail "Recommends lacks qt6-wayland: $recommends"
# No maintainer scripts: nothing is installed where ldconfig looks.
scripts="$(dpkg-deb --ctrl-tarfile "$deb" | tar -t | grep -E 'postinst|postrm|preinst|prerm|triggers' || true)"
[ -z "$scripts" ] || fail "the package has maintainer scripts: $scripts"

root="$work/root"
dpkg -x "$deb" "$root"
usr="$root/usr"
for f in bin/velmoran bin/velmoran-phone-emulator \
    share/applications/org.velmoran.Velmoran.desktop \
    share/metainfo/org.velmoran.Velmoran.metainfo.xml \
    share/mime/packages/org.velmoran.Velmoran.xml \
    share/man/man1/velmoran.1.gz share/man/man1/velmoran-phone-emulator.1.gz \
    share/doc/velmoran/copyright share/doc/velmoran/changelog.gz; do
    [ -f "$usr/$f" ] || fail "the package lacks /usr/$f"
done
# The phone library only in the package's private folder.
libs=("$usr"/lib/*/velmoran/libGBP.so "$usr"/lib/velmoran/libGBP.s[o])
[ ${#libs[@]} -eq 1 ] || fail "expected one libGBP.so in /usr/lib[/<triplet>]/velmoran, found: ${libs[*]:-none}"
# The library host, when the build made one, beside the phone library that
# looks for it there; Wine's 32-bit half suggested, which it needs.
if [ -f "$build/gbp/velmoran-gbp-host.exe" ]; then
    [ -f "$(dirname "${libs[0]}")/velmoran-gbp-host.exe" ] ||
        fail "the package lacks velmoran-gbp-host.exe beside libGBP.so"
    suggests="$(dpkg-deb -f "$deb" Suggests)"
    [[ "$suggests" == *wine32* ]] || fail "Suggests lacks wine32: $suggests"
fi
public=("$usr"/lib/libGBP* "$usr"/lib/*/libGBP*)
[ ${#public[@]} -eq 0 ] || fail "a phone library in a folder of the system's: ${public[*]}"
for page in velmoran velmoran-phone-emulator; do
    zcat "$usr/share/man/man1/$page.1.gz" | grep -q "Velmoran $version" ||
        fail "the manual page $page(1) does not name version $version"
done

# The icon at each size, each file of the size its folder names.
for size in 16 22 24 32 48 64 128 256; do
    png="$usr/share/icons/hicolor/${size}x${size}/apps/org.velmoran.Velmoran.png"
    [ -f "$png" ] || fail "no ${size}x${size} icon"
    file "$png" | grep -q "PNG image data, $size x $size" || fail "$(file "$png")"
done

desktop-file-validate "$usr/share/applications/org.velmoran.Velmoran.desktop" ||
    fail "the installed desktop entry is not valid"
appstreamcli validate --no-net "$usr/share/metainfo/org.velmoran.Velmoran.metainfo.xml" >"$work/appstream.log" 2>&1 ||
    { cat "$work/appstream.log" >&2; fail "the installed metainfo is not valid"; }

# The library comes from the package, through the program's RUNPATH.
unset LD_LIBRARY_PATH
dynamic="$(readelf -d "$usr/bin/velmoran")"
grep -q '(RUNPATH).*\$ORIGIN/' <<<"$dynamic" || fail "no RUNPATH relative to the program: $dynamic"
if grep -q '(RPATH)' <<<"$dynamic"; then
    fail "the program has an RPATH, which LD_LIBRARY_PATH cannot override"
fi
if ldd "$usr/bin/velmoran" | grep -q "not found"; then
    fail "unresolved libraries: $(ldd "$usr/bin/velmoran" | grep 'not found')"
fi

# Started headless from the unpacked tree, the program builds its window and
# waits for clicks: it must still be running a moment later. It loads the
# phone library once its window is shown (not at its start: ldd does not list
# it), by its file name through LD_LIBRARY_PATH and then the RUNPATH, as the
# system's loader would: started_library [<LD_LIBRARY_PATH>] prints the
# libGBP.so the running program mapped.
export QT_QPA_PLATFORM=offscreen
if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
    export XDG_RUNTIME_DIR="$work/runtime"
    mkdir -m 700 "$XDG_RUNTIME_DIR"
fi
started_library() {
    local mapped=""
    if [ -n "${1:-}" ]; then
        LD_LIBRARY_PATH="$1" "$usr/bin/velmoran" >"$work/run.log" 2>&1 &
    else
        "$usr/bin/velmoran" >"$work/run.log" 2>&1 &
    fi
    local pid=$!
    for _ in $(seq 1 50); do
        sleep 0.1
        kill -0 "$pid" 2>/dev/null || break
        mapped="$(awk '$6 ~ /\/libGBP\.so$/ {print $6; exit}' "/proc/$pid/maps" 2>/dev/null || true)"
        [ -n "$mapped" ] && break
    done
    if ! kill -0 "$pid" 2>/dev/null; then
        local status
        wait "$pid" && status=0 || status=$?
        cat "$work/run.log" >&2
        fail "the installed program ended by itself (status $status)"
    fi
    kill "$pid"
    wait "$pid" 2>/dev/null || true
    if grep -q "error while loading shared libraries" "$work/run.log"; then
        cat "$work/run.log" >&2
        fail "the installed program could not load its libraries"
    fi
    echo "$mapped"
}
resolved="$(started_library)"
[ -n "$resolved" ] || fail "the running program did not load libGBP.so"
[ "$(readlink -f "$resolved")" = "$(readlink -f "${libs[0]}")" ] ||
    fail "libGBP.so resolves to $resolved, not to the package's ${libs[0]}"
# Another library of the same name in LD_LIBRARY_PATH comes first.
mkdir -p "$work/other"
cp "${libs[0]}" "$work/other/libGBP.so"
other="$(started_library "$work/other")"
[ "$(readlink -f "$other")" = "$(readlink -f "$work/other/libGBP.so")" ] ||
    fail "with LD_LIBRARY_PATH=$work/other, libGBP.so resolves to $other"
rm -rf "$work"
echo "package $(basename "$deb") checked"
