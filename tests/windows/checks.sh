# shellcheck shell=bash
# What the Windows tests written in shell share, sourced by them:
#   check <what> <command...>  runs the command; "ok: <what>" when it succeeds,
#                              else "FAILED: <what>" on standard error and
#                              failed=1 (the test ends with exit "$failed")
#   need_wine_session          stops the test unless it runs inside
#                              tests/windows/wine-session; sets installed to
#                              the folder the installer puts Velmoran in
#                              ("Program Files (x86)", a 32-bit program on
#                              64-bit Windows), as a Linux path
#   install_from_batch <wine-run> <setup.exe> <arguments> [<folder>]
#                              runs the installer as one types it at a
#                              command prompt (the arguments as they are,
#                              quotes and all), in the folder given (a Windows
#                              path) or C:\; returns its exit status
#   uninstall_velmoran <wine-run>  runs the installed uninstaller silently
#                              and waits for it to finish, then removes the
#                              uninstaller, which cannot remove itself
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
  installed="$WINEPREFIX/drive_c/Program Files (x86)/Velmoran"
}

# Wine quotes each argument it is given with a space in it as a whole; a
# batch file passes the line as it is written.
install_from_batch() {
  cp "$2" "$WINEPREFIX/drive_c/velmoran-setup.exe"
  printf 'cd /d "%s"\r\nC:\\velmoran-setup.exe %s\r\nexit /b %%errorlevel%%\r\n' "${4:-C:\\}" "$3" \
    >"$WINEPREFIX/drive_c/velmoran-install.bat"
  local status=0
  "$1" cmd /c 'C:\velmoran-install.bat' >/dev/null || status=$?
  rm -f "$WINEPREFIX/drive_c/velmoran-setup.exe" "$WINEPREFIX/drive_c/velmoran-install.bat"
  return "$status"
}

# The uninstaller returns before it has finished unless it runs in place
# (_?=), which survives Wine's argument quoting only from a batch file.
uninstall_velmoran() {
  if [ ! -e "$installed/uninstall.exe" ]; then
    echo "no uninstaller in $installed: nothing to uninstall"
    return
  fi
  printf '"C:\\Program Files (x86)\\Velmoran\\uninstall.exe" /S _?=C:\\Program Files (x86)\\Velmoran\r\n' \
    >"$WINEPREFIX/drive_c/velmoran-uninstall.bat"
  "$1" cmd /c 'C:\velmoran-uninstall.bat' >/dev/null
  rm -f "$installed/uninstall.exe" "$WINEPREFIX/drive_c/velmoran-uninstall.bat"
  rmdir "$installed" 2>/dev/null || true
}

