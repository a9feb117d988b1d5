; The Windows installer: velmoran.exe, GBP.dll and the licence in
; "Program Files (x86)\Velmoran" ("Program Files" on a 32-bit Windows), a
; Start-menu entry, and an uninstaller that Windows lists under installed
; programs. Made by makensis with the files given on its command line
; (packaging/windows/CMakeLists.txt):
;   -DVERSION=1.0 -DFILES=<folder with velmoran.exe, GBP.dll, LICENSE.txt>
;   -DOUTFILE=<installer>
; "Setup.exe /S" installs without asking; "uninstall.exe /S" removes it.
;
; The phone library: a page (or /GBPDLL="<file>" on the command line, for a
; silent install) takes the user's own GBP.DLL, the phone maker's, which
; is installed as GBP.dll in place of ours. The choice is kept for the next
; install. A file that is not there stops the install with a message (exit
; status 2 when silent).
;
; Section files: Velmoran is offered in Explorer's "Open with" for ".sec"
; files (a type of its own listed among the extension's OpenWithProgids, and
; the program's entry under Applications), without taking over the extension:
; whatever opens ".sec" files by default stays as it was. The uninstaller
; removes exactly what was added.

Unicode true
; A 32-bit installer for the 32-bit program, which runs on 32- and 64-bit
; Windows alike; -DX64 makes a 64-bit one for a 64-bit build
; (scripts/windows --64), which is not shipped.
!ifdef X64
Target amd64-unicode
!define PROGRAM_FILES "$PROGRAMFILES64"
!else
Target x86-unicode
!define PROGRAM_FILES "$PROGRAMFILES32"
!endif

!include FileFunc.nsh
!include LogicLib.nsh
!include x64.nsh
!include nsDialogs.nsh

!define APP_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Velmoran"

Name "Velmoran ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "${PROGRAM_FILES}\Velmoran"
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

; The user's GBP.DLL, or empty for ours.
Var PhoneLibrary
Var PhoneLibraryField

Page license
Page directory
PageEx custom
  PageCallbacks PhoneLibraryPage PhoneLibraryPageLeave
  Caption ": Phone library"
PageExEnd
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

; A phone library named on the command line, else the one chosen last time.
Function .onInit
!ifdef X64
  SetRegView 64
!endif
  ReadRegStr $PhoneLibrary HKLM "${APP_KEY}" "PhoneLibrary"
  ${GetParameters} $R0
  ClearErrors
  ${GetOptions} $R0 "/GBPDLL=" $R1
  ${IfNot} ${Errors}
    StrCpy $PhoneLibrary $R1
    Call CheckPhoneLibrary
  ${ElseIf} $PhoneLibrary != ""
  ${AndIfNot} ${FileExists} "$PhoneLibrary"
    ; Chosen last time and gone since: offer ours.
    StrCpy $PhoneLibrary ""
  ${EndIf}
FunctionEnd

; Stops the install when $PhoneLibrary names no file.
Function CheckPhoneLibrary
  ${If} $PhoneLibrary != ""
    ${If} ${FileExists} "$PhoneLibrary\*.*"
    ${OrIfNot} ${FileExists} "$PhoneLibrary"
      MessageBox MB_ICONSTOP "The phone library $PhoneLibrary is not there." /SD IDOK
      SetErrorLevel 2
      Quit
    ${EndIf}
  ${EndIf}
FunctionEnd

Function PhoneLibraryPage
  nsDialogs::Create 1018
  Pop $0
  ${NSD_CreateLabel} 0 0 100% 40u "Velmoran reaches the phone through a phone library, GBP.dll. The one that comes with Velmoran talks only to its phone emulator; for a real phone, choose the GBP.DLL of your phone's maker. Leave the box empty to install Velmoran's own."
  Pop $0
  ${NSD_CreateFileRequest} 0 46u 78% 12u "$PhoneLibrary"
  Pop $PhoneLibraryField
  ${NSD_CreateBrowseButton} 80% 45u 20% 14u "Browse..."
  Pop $0
  ${NSD_OnClick} $0 BrowsePhoneLibrary
  nsDialogs::Show
FunctionEnd

Function BrowsePhoneLibrary
  ${NSD_GetText} $PhoneLibraryField $0
  nsDialogs::SelectFileDialog open "$0" "Phone library (GBP.DLL)|GBP.DLL|Libraries (*.dll)|*.dll"
  Pop $0
  ${If} $0 != ""
    ${NSD_SetText} $PhoneLibraryField $0
  ${EndIf}
FunctionEnd

; A name that is not a file keeps the user on the page.
Function PhoneLibraryPageLeave
  ${NSD_GetText} $PhoneLibraryField $PhoneLibrary
  ${If} $PhoneLibrary != ""
    ${If} ${FileExists} "$PhoneLibrary\*.*"
    ${OrIfNot} ${FileExists} "$PhoneLibrary"
      MessageBox MB_ICONEXCLAMATION "The phone library $PhoneLibrary is not there. Choose the file, or leave the box empty to install Velmoran's own."
      Abort
    ${EndIf}
  ${EndIf}
FunctionEnd

Section "Velmoran"
  SetShellVarContext all
!ifdef X64
  SetRegView 64
!endif
  SetOutPath "$INSTDIR"
  File "${FILES}\velmoran.exe"
  ${If} $PhoneLibrary == ""
    File "${FILES}\GBP.dll"
  ${Else}
    DetailPrint "Phone library: $PhoneLibrary"
    ClearErrors
    CopyFiles /SILENT /FILESONLY "$PhoneLibrary" "$INSTDIR\GBP.dll"
    ${If} ${Errors}
      MessageBox MB_ICONSTOP "Could not copy the phone library $PhoneLibrary into $INSTDIR." /SD IDOK
      SetErrorLevel 2
      Quit
    ${EndIf}
  ${EndIf}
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
  WriteRegStr HKLM "${APP_KEY}" "PhoneLibrary" "$PhoneLibrary"
  WriteRegDWORD HKLM "${APP_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${APP_KEY}" "NoRepair" 1
SectionEnd

; "Open with" for section files. The extension's key itself (its default
; program) is never written.
!define SECTION_PROGID "Velmoran.Section"
!define APPLICATION_KEY "Software\Classes\Applications\velmoran.exe"
; On 64-bit Windows the keys go to the registry's 64-bit view, which
; Explorer reads (these keys are shared between the views on Windows 7 and
; later; Wine keeps them apart), and come out of it again.
Section "-Open with"
  SetShellVarContext all
  ${If} ${RunningX64}
    SetRegView 64
  ${EndIf}
  WriteRegStr HKLM "Software\Classes\${SECTION_PROGID}" "" "Velmoran section file"
  WriteRegStr HKLM "Software\Classes\${SECTION_PROGID}\DefaultIcon" "" "$INSTDIR\velmoran.exe,0"
  WriteRegStr HKLM "Software\Classes\${SECTION_PROGID}\shell\open\command" "" '"$INSTDIR\velmoran.exe" "%1"'
  WriteRegNone HKLM "Software\Classes\.sec\OpenWithProgids" "${SECTION_PROGID}"
  WriteRegStr HKLM "${APPLICATION_KEY}" "FriendlyAppName" "Velmoran"
  WriteRegStr HKLM "${APPLICATION_KEY}\SupportedTypes" ".sec" ""
  WriteRegStr HKLM "${APPLICATION_KEY}\shell\open\command" "" '"$INSTDIR\velmoran.exe" "%1"'
  ; Explorer reads the associations again.
  System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'
!ifndef X64
  SetRegView default
!endif
SectionEnd

Section "un.Open with"
  SetShellVarContext all
  ${If} ${RunningX64}
    SetRegView 64
  ${EndIf}
  ; The extension's keys go only when nothing else is left in them: another
  ; program's values there stay.
  DeleteRegValue HKLM "Software\Classes\.sec\OpenWithProgids" "${SECTION_PROGID}"
  DeleteRegKey /ifnosubkeys /ifnovalues HKLM "Software\Classes\.sec\OpenWithProgids"
  DeleteRegKey /ifnosubkeys /ifnovalues HKLM "Software\Classes\.sec"
  DeleteRegKey HKLM "Software\Classes\${SECTION_PROGID}"
  DeleteRegKey HKLM "${APPLICATION_KEY}"
  System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'
!ifndef X64
  SetRegView default
!endif
SectionEnd

Section "Uninstall"
  SetShellVarContext all
!ifdef X64
  SetRegView 64
!endif
  Delete "$SMPROGRAMS\Velmoran.lnk"
  Delete "$INSTDIR\velmoran.exe"
  Delete "$INSTDIR\GBP.dll"
  Delete "$INSTDIR\LICENSE.txt"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey HKLM "${APP_KEY}"
SectionEnd
