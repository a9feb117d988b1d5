#!/usr/bin/env bash
# The installer's "Open with" for section files under Wine, read back from the
# registry: a silent install lists Velmoran among the programs for ".sec"
# files (its own type in the extension's OpenWithProgids, the program's entry
# under Applications with the command that opens a file) and leaves the
# extension's default program, another program's, as it was; the uninstaller
# removes exactly what was added, and with no other program there, the
# extension's keys too.
#   open_with_test.sh <wine-run> <Velmoran-<version>-setup.exe>
# Runs inside tests/windows/wine-session.
set -euo pipefail
wine_run="$1"
installer="$2"

source "$(dirname "$0")/checks.sh"
need_wine_session

classes='HKLM\Software\Classes'
# The key as a 64-bit Explorer reads it, lines without carriage returns;
# empty when it is not there.
query() {
  "$wine_run" reg query "$1" /reg:64 "${@:2}" 2>/dev/null | tr -d '\r' || true
}
# reg's status says whether the key is there.
absent() { ! "$wine_run" reg query "$1" /reg:64 >/dev/null 2>&1; }

# Another program opens ".sec" files by default and is listed for them.
"$wine_run" reg add "$classes\\.sec" /ve /d Other.Catalog /f >/dev/null
"$wine_run" reg add "$classes\\.sec\\OpenWithProgids" /v Other.Catalog /d '' /f >/dev/null

"$wine_run" "$installer" /S
command='"C:\Program Files (x86)\Velmoran\velmoran.exe" "%1"'
check "Velmoran's type is listed for .sec files" \
  grep -q 'Velmoran.Section' <<<"$(query "$classes\\.sec\\OpenWithProgids")"
check "the other program stays listed" \
  grep -q 'Other.Catalog' <<<"$(query "$classes\\.sec\\OpenWithProgids")"
check "the extension's default program is still the other one" \
  grep -qE '\(Default\)\s+REG_SZ\s+Other.Catalog$' <<<"$(query "$classes\\.sec" /ve)"
check "Velmoran's type opens a file with the program" grep -qF "$command" \
  <<<"$(query "$classes\\Velmoran.Section\\shell\\open\\command" /ve)"
check "the program's entry opens a file with it" grep -qF "$command" \
  <<<"$(query "$classes\\Applications\\velmoran.exe\\shell\\open\\command" /ve)"
check "the program's entry names .sec among its types" \
  grep -q '\.sec' <<<"$(query "$classes\\Applications\\velmoran.exe\\SupportedTypes")"

uninstall_velmoran "$wine_run"
check "uninstalled: Velmoran's type is gone" absent "$classes\\Velmoran.Section"
check "uninstalled: the program's entry is gone" absent "$classes\\Applications\\velmoran.exe"
check "uninstalled: Velmoran is no longer listed for .sec files" \
  bash -c "! grep -q Velmoran.Section <<<\"\$1\"" _ "$(query "$classes\\.sec\\OpenWithProgids")"
check "uninstalled: the other program stays listed" \
  grep -q 'Other.Catalog' <<<"$(query "$classes\\.sec\\OpenWithProgids")"
check "uninstalled: the extension's default program is still the other one" \
  grep -qE '\(Default\)\s+REG_SZ\s+Other.Catalog$' <<<"$(query "$classes\\.sec" /ve)"

# Without another program, the extension's keys go with Velmoran's.
"$wine_run" reg delete "$classes\\.sec" /f >/dev/null
"$wine_run" "$installer" /S
check "alone: Velmoran's type is listed for .sec files" \
  grep -q 'Velmoran.Section' <<<"$(query "$classes\\.sec\\OpenWithProgids")"
uninstall_velmoran "$wine_run"
check "alone: nothing is left of the .sec key" absent "$classes\\.sec"
exit "$failed"
