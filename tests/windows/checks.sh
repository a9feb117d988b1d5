# shellcheck shell=bash
# What the Windows tests written in shell share, sourced by them:
#   check <what> <command...>  runs the command; "ok: <what>" when it succeeds,
#                              else "FAILED: <what>" on standard error and
#                              failed=1 (the test ends with exit "$failed")
#   need_wine_session          stops the test unless it runs inside
#                              tests/windows/wine-session
#   installer_programs <setup.exe>  sets programs to the folder the installer
#                              installs into ("Program Files (x86)" for a
#                              32-bit installer, "Program Files" for a 64-bit
#                              one) and view to the reg option of the registry
#                              view it writes (none, or /reg:64)
failed=0
check() {
  if "${@:2}"; then
    echo "ok: $1"
  else
    echo "FAILED: $1" >&2
    failed=1
  fi
}

need_wine_session() {
  if [ -z "${WINEPREFIX:-}" ]; then
    echo "no Wine session: run through tests/windows/wine-session" >&2
    exit 1
  fi
}

installer_programs() {
  programs='Program Files (x86)'
  view=()
  if file -b "$1" | grep -q '^PE32+'; then
    programs='Program Files'
    view=(/reg:64)
  fi
}
