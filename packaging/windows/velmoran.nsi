; The Windows installer: velmoran.exe, GBP.dll and the licence in
; "Program Files (x86)\Velmoran" ("Program Files" on a 32-bit Windows), a
; Start-menu entry, and an uninstaller that Windows lists under installed
; programs. Made by makensis with the files given on its command line
; (packaging/windows/CMakeLists.txt):
;   -DVERSION=1.0 -DFILES=<folder with velmoran.exe, GBP.dll, LICENSE.txt>
;   -DCHECKER=<check-phone-library.exe> -DOUTFILE=<installer>
; "Setup.exe /S" installs without asking; "uninstall.exe /S" removes it.
;
; The phone library: a page (or /GBPDLL="<file>" on the command line, for a
; silent install) takes the user's own GBP.DLL, the phone maker's, which
; is installed as GBP.dll in place of ours. The choice is kept for the next
; install. The file must be there and be a 32-bit (i386) Windows DLL that
; exports the five functions under their plain names (check-phone-library.exe,
; run from the installer's temporary folder, reads it): the program could not
; start with another, or would end at the first call of a missing function.
; The page says which check failed and stays; a silent install stops with a
; message and exit status 2, and changes nothing. A GBP.dll installed before
; that is not ours is never replaced by ours without an explicit choice (the
; page's check box, or /GBPDLL= with nothing after it): where the file it was
; chosen from has gone, it is kept.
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

; The user's GBP.DLL, or empty for ours (or for the one installed, see below).
Var PhoneLibrary
Var PhoneLibraryField
; 1 while the GBP.dll installed before, which is not ours, is to be kept.
Var KeepInstalled
Var PutOursBack
Var PageIcon
; What CheckPhoneLibrary found wrong with $PhoneLibrary; empty when nothing.
Var LibraryProblem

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
  InitPluginsDir
  File "/oname=$PLUGINSDIR\check-phone-library.exe" "${CHECKER}"
  StrCpy $KeepInstalled 0
  ReadRegStr $PhoneLibrary HKLM "${APP_KEY}" "PhoneLibrary"
  ${GetParameters} $R0
  ClearErrors
  ${GetOptions} $R0 "/GBPDLL=" $R1
  ${IfNot} ${Errors}
    ; An explicit choice: this file, or ours when nothing follows.
    StrCpy $PhoneLibrary $R1
    Call StopUnlessUsable
  ${Else}
    ${If} $PhoneLibrary != ""
    ${AndIfNot} ${FileExists} "$PhoneLibrary"
      ; Chosen last time and gone since.
      StrCpy $PhoneLibrary ""
    ${EndIf}
    ${If} $PhoneLibrary == ""
      Call KeepInstalledUnlessOurs
    ${EndIf}
    ; The page checks what it is left with; without the page, here.
    ${If} ${Silent}
      Call StopUnlessUsable
    ${EndIf}
  ${EndIf}
FunctionEnd

; Sets $LibraryProblem to what is wrong with $PhoneLibrary as the phone
; library, a sentence; empty when it will do (or is empty: ours).
Function CheckPhoneLibrary
  StrCpy $LibraryProblem ""
  ${If} $PhoneLibrary == ""
    Return
  ${EndIf}
  ${If} ${FileExists} "$PhoneLibrary\*.*"
  ${OrIfNot} ${FileExists} "$PhoneLibrary"
    StrCpy $LibraryProblem "The phone library $PhoneLibrary is not there."
    Return
  ${EndIf}
  nsExec::ExecToStack '"$PLUGINSDIR\check-phone-library.exe" "$PhoneLibrary"'
  Pop $0
  Pop $1
  ${If} $0 == 0
    Return
  ${ElseIf} $0 == 1
    StrCpy $LibraryProblem "The phone library $PhoneLibrary $1."
  ${Else}
    StrCpy $LibraryProblem "The phone library $PhoneLibrary cannot be read."
  ${EndIf}
FunctionEnd

; Stops the install, having changed nothing, when $PhoneLibrary will not do.
Function StopUnlessUsable
  Call CheckPhoneLibrary
  ${If} $LibraryProblem != ""
    MessageBox MB_ICONSTOP "$LibraryProblem" /SD IDOK
    SetErrorLevel 2
    Quit
  ${EndIf}
FunctionEnd

; Sets $KeepInstalled to 1 when $INSTDIR holds a GBP.dll that is not ours:
; the user's library, which only an explicit choice replaces.
Function KeepInstalledUnlessOurs
  StrCpy $KeepInstalled 0
  ${If} ${FileExists} "$INSTDIR\GBP.dll"
    nsExec::Exec '"$PLUGINSDIR\check-phone-library.exe" --ours "$INSTDIR\GBP.dll"'
    Pop $0
    ${If} $0 == 1
      StrCpy $KeepInstalled 1
    ${EndIf}
  ${EndIf}
FunctionEnd

Function PhoneLibraryPage
  ; The folder may have changed on the page before.
  ${If} $PhoneLibrary == ""
    Call KeepInstalledUnlessOurs
  ${EndIf}
  nsDialogs::Create 1018
  Pop $0
  ; The head every page of the installer has: its icon, and a line beside it
  ; that says what the page is for.
  ${NSD_CreateIcon} 0 0 32 32 ""
  Pop $0
  ${NSD_SetIconFromInstaller} $0 $PageIcon
  ${NSD_CreateLabel} 38 0 -38 32 "Choose the phone library Velmoran talks to the phone through."
  Pop $0
  ${NSD_CreateLabel} 0 40 100% 40u "Velmoran reaches the phone through a phone library, GBP.dll. The one that comes with Velmoran talks only to its phone emulator; for a real phone, choose the GBP.DLL of your phone's maker, a 32-bit Windows DLL. Leave the box empty to install Velmoran's own."
  Pop $0
  ${If} $KeepInstalled == 1
    ${NSD_SetText} $0 "Velmoran reaches the phone through a phone library, GBP.dll. The one installed in $INSTDIR is not Velmoran's own, and the file it was chosen from is no longer there: it is kept. Leave the box empty to keep it, or choose another GBP.DLL."
  ${EndIf}
  ${NSD_CreateFileRequest} 0 112 78% 12u "$PhoneLibrary"
  Pop $PhoneLibraryField
  ${NSD_CreateBrowseButton} 80% 110 20% 14u "Browse..."
  Pop $0
  ${NSD_OnClick} $0 BrowsePhoneLibrary
  ${If} $KeepInstalled == 1
    ${NSD_CreateCheckBox} 0 140 100% 12u "Replace the installed one with Velmoran's own GBP.dll"
    Pop $PutOursBack
  ${EndIf}
  ${NSD_SetFocus} $PhoneLibraryField
  nsDialogs::Show
  ${NSD_FreeIcon} $PageIcon
FunctionEnd

Function BrowsePhoneLibrary
  ${NSD_GetText} $PhoneLibraryField $0
  nsDialogs::SelectFileDialog open "$0" "Phone library (GBP.DLL)|GBP.DLL|Libraries (*.dll)|*.dll"
  Pop $0
  ${If} $0 != ""
    ${NSD_SetText} $PhoneLibraryField $0
  ${EndIf}
FunctionEnd

; A file that will not do keeps the user on the page, told which check
; failed.
Function PhoneLibraryPageLeave
  ${NSD_GetText} $PhoneLibraryField $PhoneLibrary
  ${If} $PhoneLibrary != ""
    Call CheckPhoneLibrary
    ${If} $LibraryProblem != ""
      MessageBox MB_ICONEXCLAMATION "$LibraryProblem$\r$\n$\r$\nChoose the GBP.DLL of your phone's maker, a 32-bit Windows DLL, or leave the box empty to install Velmoran's own."
      Abort
    ${EndIf}
  ${ElseIf} $KeepInstalled == 1
    ${NSD_GetState} $PutOursBack $0
    ${If} $0 == ${BST_CHECKED}
      StrCpy $KeepInstalled 0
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
  ${AndIf} $KeepInstalled == 1
    DetailPrint "Phone library: the GBP.dll installed before is kept"
  ${ElseIf} $PhoneLibrary == ""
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
