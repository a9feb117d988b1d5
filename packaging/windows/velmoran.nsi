; The Windows installer: velmoran.exe, GBP.dll and the licence in
; "Program Files\Velmoran", a Start-menu entry, and an uninstaller that
; Windows lists under installed programs. Made by makensis with the files
; given on its command line (packaging/windows/CMakeLists.txt):
;   -DVERSION=1.0 -DFILES=<folder with velmoran.exe, GBP.dll, LICENSE.txt>
;   -DOUTFILE=<installer>
; "Setup.exe /S" installs without asking; "uninstall.exe /S" removes it.

Unicode true
; A 64-bit installer: the default 32-bit stub cannot run on a Windows (or a
; Wine) without 32-bit support, and the program is 64-bit anyway.
Target amd64-unicode

!define APP_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Velmoran"

Name "Velmoran ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\Velmoran"
InstallDirRegKey HKLM "${APP_KEY}" "InstallLocation"
RequestExecutionLevel admin
SetCompressor /SOLID lzma
LicenseData "${FILES}\LICENSE.txt"
ShowInstDetails show
ShowUninstDetails show

VIProductVersion "${VERSION}.0.0"
VIAddVersionKey /LANG=1033 "ProductName" "Velmoran"
VIAddVersionKey /LANG=1033 "FileDescription" "Velmoran ${VERSION} installer"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "LegalCopyright" "Copyright (c) 2026 The Velmoran developers, MIT License"

Page license
Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Section "Velmoran"
  SetShellVarContext all
  SetRegView 64
  SetOutPath "$INSTDIR"
  File "${FILES}\velmoran.exe"
  File "${FILES}\GBP.dll"
  File "${FILES}\LICENSE.txt"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  ; The entry starts the program in the shared Documents (its working folder
  ; is the output folder), not in its own, where users keep no files.
  SetOutPath "$DOCUMENTS"
  CreateShortcut "$SMPROGRAMS\Velmoran.lnk" "$INSTDIR\velmoran.exe"

  WriteRegStr HKLM "${APP_KEY}" "DisplayName" "Velmoran"
  WriteRegStr HKLM "${APP_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${APP_KEY}" "Publisher" "The Velmoran developers"
  WriteRegStr HKLM "${APP_KEY}" "DisplayIcon" "$INSTDIR\velmoran.exe"
  WriteRegStr HKLM "${APP_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${APP_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${APP_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${APP_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${APP_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
  SetShellVarContext all
  SetRegView 64
  Delete "$SMPROGRAMS\Velmoran.lnk"
  Delete "$INSTDIR\velmoran.exe"
  Delete "$INSTDIR\GBP.dll"
  Delete "$INSTDIR\LICENSE.txt"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey HKLM "${APP_KEY}"
SectionEnd
