#!/usr/bin/env bash
# The layers include only what the layer map in README.md lets them use: each
# include of a project header names its folder, and a layer's folder may name
# only its own and those listed for it here; a backend of the window framework
# (platform/qt/) is included only inside platform/, and only it includes Qt.
# Prints every line that breaks the map; exits non-zero when there is one.
set -euo pipefail
cd "${1:-.}"

# folder: the include prefixes its sources may use
declare -A allowed=(
  [section]="section/"
  [platform]="platform/"
  [gbp]="gbp/"
  [phone]="phone/ section/ platform/ gbp/include/"
  [files]="files/ section/ platform/"
  [app]="app/ section/ platform/ phone/ files/"
  [emulator]="emulator/ gbp/src/Frame.h gbp/src/Protocol.h section/EntryLayout.h"
)

bad=0
for layer in "${!allowed[@]}"; do
  while IFS= read -r line; do
    file="${line%%:*}"
    header="$(sed -E 's/.*#include "([^"]+)".*/\1/' <<<"$line")"
    ok=0
    for prefix in ${allowed[$layer]}; do
      if [[ "$header" == "$prefix"* ]]; then
        ok=1
        break
      fi
    done
    # A window framework backend is reached only through the face.
    if [[ "$header" == platform/qt/* && "$file" != platform/* ]]; then
      ok=0
    fi
    if [ "$ok" -eq 0 ]; then
      echo "$file: $layer/ may not include \"$header\"" >&2
      bad=1
    fi
  done < <(grep -rn --include='*.cpp' --include='*.h' '#include "' "$layer" || true)
done

# Only the window framework's Qt backend includes Qt: the layers, and the
# framework's face and shared parts, build without it.
if grep -rn --include='*.cpp' --include='*.h' -E '#include <Q' section platform phone files app |
    grep -v '^platform/qt/'; then
  echo "only platform/qt/ may include Qt" >&2
  bad=1
fi

# The Windows API is the Windows backend's: of the layers above the phone
# library only platform/win32/ may include its headers (the library's own
# Windows serial line lives in gbp/src/*Win32*).
windows_headers='#include <(windows|commdlg|cderr|dlgs|commctrl|shellapi|winuser|wingdi)\.h>'
for layer in section platform phone files app emulator; do
  while IFS= read -r line; do
    case "$line" in
      platform/win32/*) ;;
      *)
        echo "${line%%:*}: only platform/win32/ may include the Windows API" >&2
        bad=1
        ;;
    esac
  done < <(grep -rnE --include='*.cpp' --include='*.h' "$windows_headers" "$layer" || true)
done
exit "$bad"
