#!/usr/bin/env bash
# The layers include only what the layer map lets them use. The map is the
# table under "The layer map" in docs/architecture.md: for each folder whose "may use" column
# does not say "everything" or "the layers", its sources may include from its
# own folder, from every folder the column names as a word (`section`), and
# from every path the column gives in backticks (`gbp/protocol/`); a column
# that says "no Qt" keeps Qt's headers out too. A backend of the window
# framework (platform/qt/) is included only inside platform/, and only it
# includes Qt. Prints every line that breaks the map; exits non-zero when
# there is one.
set -euo pipefail
cd "${1:-.}"

# The table's rows: "| `folder/` | targets | what | may use |".
rows="$(grep -E '^\| `[a-z]+/` *\|' docs/architecture.md || true)"
if [ -z "$rows" ]; then
  echo "docs/architecture.md: no layer map found" >&2
  exit 1
fi
folders="$(sed -E 's/^\| `([a-z]+)\/`.*/\1/' <<<"$rows")"

bad=0
while IFS= read -r row; do
  layer="$(sed -E 's/^\| `([a-z]+)\/`.*/\1/' <<<"$row")"
  uses="$(awk -F'|' '{ print $5 }' <<<"$row")"
  case "$uses" in *everything* | *"the layers"*) continue ;; esac
  [ -d "$layer" ] || continue
  allowed=("$layer/")
  # Paths in backticks, then the folders the rest names as words.
  while IFS= read -r path; do
    [ -n "$path" ] && allowed+=("$path")
  done < <(grep -oE '`[^`]*/[^`]*`' <<<"$uses" | tr -d '`' || true)
  for word in $(sed -E 's/`[^`]*`//g; s/[^a-z]+/ /g' <<<"$uses"); do
    if grep -qx "$word" <<<"$folders"; then
      allowed+=("$word/")
    fi
  done
  while IFS= read -r line; do
    file="${line%%:*}"
    header="$(sed -E 's/.*#include "([^"]+)".*/\1/' <<<"$line")"
    ok=0
    for prefix in "${allowed[@]}"; do
      if [[ "$header" == "$prefix"* ]]; then
        ok=1
        break
      fi
    done
    # A window framework backend is reached only through the face.
    if [[ ( "$header" == platform/qt/* || "$header" == platform/win32/* ) && "$file" != platform/* ]]; then
      ok=0
    fi
    if [ "$ok" -eq 0 ]; then
      echo "$file: $layer/ may not include \"$header\" (may use: ${allowed[*]})" >&2
      bad=1
    fi
  done < <(grep -rn --include='*.cpp' --include='*.h' '#include "' "$layer" || true)
  if [[ "$uses" == *"no Qt"* ]] && grep -rn --include='*.cpp' --include='*.h' '#include <Q' "$layer"; then
    echo "$layer/ may not include Qt" >&2
    bad=1
  fi
done <<<"$rows"

# Only the window framework's Qt backend includes Qt: the layers, and the
# framework's face and shared parts, build without it.
if grep -rn --include='*.cpp' --include='*.h' -E '#include <Q' section imaging platform phone files app |
    grep -v '^platform/qt/'; then
  echo "only platform/qt/ may include Qt" >&2
  bad=1
fi

# The Windows API is the Windows backend's: of the layers above the phone
# library only platform/win32/ may include its headers (the library's own
# Windows serial line lives in gbp/src/*Win32*).
windows_headers='#include <(windows|commdlg|cderr|dlgs|commctrl|shellapi|winuser|wingdi)\.h>'
for layer in section imaging platform phone files app emulator; do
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
