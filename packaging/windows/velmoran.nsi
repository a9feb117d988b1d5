; The Windows installer: velmoran.exe, GBP.dll and the licence in
; "Program Files (x86)\Velmoran" ("Program Files" on a 32-bit Windows), a
; Start-menu entry, and an uninstaller that Windows lists under installed
; programs. Made by makensis with the files given on its command line
; (packaging/windows/CMakeLists.txt):
;   -DVERSION=1.0 -DFILES=<folder with velmoran.exe, GBP.dll, LICENSE.txt>
;   -DCHECKER=<check-phone-library.exe> -DOUTFILE=<installer>
; "Setup.exe /S" installs without asking; "uninstall.exe /S" removes it.
;
; The phone library: a page (or /GBPDLL=<file> on the command line, for a
; silent install) takes the user's own GBP.DLL, the phone maker's, which
; is installed as GBP.dll in place of ours. The option may come in either
; spelling a shell or a batch file gives it, /GBPDLL="C:\Phone tools\GBP.DLL"
; or "/GBPDLL=C:\Phone tools\GBP.DLL": Windows splits the command line into
; arguments and takes their quotes off. The choice is kept for the next
; install. The file must be there and be a 32-bit (i386) Windows DLL that
; exports the five functions under their plain names (check-phone-library.exe,
; run from the installer's temporary folder, reads it): the program could not
; start with another, or would end at the first call of a missing function.
; The page says which check failed and stays; a silent install stops with a
; message and exit status 2, and changes nothing.
;
; A GBP.dll installed before that is not ours is the user's library: an
; install that names none keeps it, unless it is a copy of the file chosen
; last time (the same bytes), which is then taken again. Only an explicit
; choice replaces it (another file, the page's check box, or /GBPDLL= with
; nothing after it). Choosing the installed GBP.dll itself keeps it.

; Section files: Velmoran is offered in Explorer's "Open with" for ".sec"
; files (a type of its own listed among the extension's OpenWithProgids, and
; the program's entry under Applications), without taking over the extension:
; whatever opens ".sec" files by default stays as it was. The uninstaller
; removes exactly what was added.

Unicode true
; A 32-bit installer for the 32-bit program, which runs on 32- and 64-bit
; Windows alike.
Target x86-unicode

!include FileFunc.nsh
!include LogicLib.nsh
!include x64.nsh
!include nsDialogs.nsh

!define APP_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Velmoran"

Name "Velmoran ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES32\Velmoran"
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
; The file the phone library was chosen from last time; empty when none.
Var Remembered
; 1 when the command line names the phone library (/GBPDLL=).
Var Named
; 1 while the GBP.dll installed before, which is not ours, is to be kept, and
; why it is: "gone" (the file it was chosen from is no longer there),
; "differs" (it is no copy of that file) or "unknown" (no file was chosen).
Var KeepInstalled
Var KeptWhy
; The folder the choice above was made for.
Var ChosenFor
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

; A phone library named on the command line, else the choice below.
Function .onInit
  InitPluginsDir
  File "/oname=$PLUGINSDIR\check-phone-library.exe" "${CHECKER}"
  StrCpy $KeepInstalled 0
  ReadRegStr $Remembered HKLM "${APP_KEY}" "PhoneLibrary"
  Call ReadNamedLibrary
  ${If} $Named == 1
    ; An explicit choice: this file, or ours when nothing follows.
    Call StopUnlessUsable
  ${Else}
    Call ChooseLibrary
    ; The page checks what it is left with; without the page, here.
    ${If} ${Silent}
      Call StopUnlessUsable
    ${EndIf}
  ${EndIf}
FunctionEnd

; Sets $Named to 1 and $PhoneLibrary to what follows /GBPDLL= in the first
; argument that starts so (in any case), made a whole path; $Named is 0 when
; there is none. The arguments are the command line as Windows splits it
; (CommandLineToArgvW, the rules of a C program's start-up), so the quotes
; around the value or around the whole option are gone.
Function ReadNamedLibrary
  StrCpy $Named 0
  System::Call 'kernel32::GetCommandLineW() p .r0'
  System::Call 'shell32::CommandLineToArgvW(p r0, *i .r1) p .r2'
  ${If} $2 P= 0
    Return
  ${EndIf}
  ; The first argument is the installer itself.
  StrCpy $3 1
  ${While} $3 < $1
    IntPtrOp $4 $3 * ${NSIS_PTR_SIZE}
    IntPtrOp $4 $2 + $4
    System::Call '*$4(p .r5)'
    System::Call 'kernel32::lstrcpynW(w .r6, p r5, i ${NSIS_MAX_STRLEN}) p'
    StrCpy $7 $6 8
    ${If} $7 == "/GBPDLL="
      StrCpy $PhoneLibrary $6 "" 8
      StrCpy $Named 1
      ${ExitWhile}
    ${EndIf}
    IntOp $3 $3 + 1
  ${EndWhile}
  System::Call 'kernel32::LocalFree(p r2)'
  Call MakeLibraryPathWhole
FunctionEnd

; A phone library named by a relative path is taken from the folder the
; installer was started in, as the user meant it: the path is made whole
; before the install changes its working folder.
Function MakeLibraryPathWhole
  ${If} $PhoneLibrary != ""
    System::Call 'kernel32::GetFullPathNameW(w "$PhoneLibrary", i ${NSIS_MAX_STRLEN}, w .r0, p 0) i .r1'
    ${If} $1 > 0
    ${AndIf} $1 < ${NSIS_MAX_STRLEN}
      StrCpy $PhoneLibrary $0
    ${EndIf}
  ${EndIf}
FunctionEnd

; With no library named: what the install does with the phone library, from
; the file chosen last time and the GBP.dll installed in $INSTDIR:
;  - none installed, or ours: the file chosen last time when it is still
;    there, else ours;
;  - another library that is a copy of the file chosen last time (the same
;    bytes): that file again;
;  - another library that is not: it is kept ($KeepInstalled, $KeptWhy).
Function ChooseLibrary
  StrCpy $ChosenFor $INSTDIR
  StrCpy $PhoneLibrary ""
  StrCpy $KeepInstalled 0
  StrCpy $KeptWhy ""
  StrCpy $0 0
  ${If} $Remembered != ""
  ${AndIf} ${FileExists} "$Remembered"
  ${AndIfNot} ${FileExists} "$Remembered\*.*"
    StrCpy $0 1
  ${EndIf}
  Call InstalledIsOthers
  ${If} $1 == 0
    ${If} $0 == 1
      StrCpy $PhoneLibrary $Remembered
    ${EndIf}
    Return
  ${EndIf}
  ${If} $0 == 1
    nsExec::Exec '"$PLUGINSDIR\check-phone-library.exe" --same-bytes "$INSTDIR\GBP.dll" "$Remembered"'
    Pop $2
    ${If} $2 == 0
      StrCpy $PhoneLibrary $Remembered
      Return
    ${EndIf}
    StrCpy $KeptWhy "differs"
  ${ElseIf} $Remembered != ""
    StrCpy $KeptWhy "gone"
  ${Else}
    StrCpy $KeptWhy "unknown"
  ${EndIf}
  StrCpy $KeepInstalled 1
FunctionEnd

; Sets $1 to 1 when $INSTDIR holds a GBP.dll that is not ours, else 0.
Function InstalledIsOthers
  StrCpy $1 0
  ${If} ${FileExists} "$INSTDIR\GBP.dll"
    nsExec::Exec '"$PLUGINSDIR\check-phone-library.exe" --ours "$INSTDIR\GBP.dll"'
    Pop $2
    ${If} $2 == 1
      StrCpy $1 1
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

Function PhoneLibraryPage
  ; Chosen again when the folder has changed on the page before; else the
  ; page shows what the user left on it.
  ${If} $Named == 0
  ${AndIf} $ChosenFor != $INSTDIR
    Call ChooseLibrary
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
  ${NSD_CreateLabel} 0 38 100% 46u "Velmoran reaches the phone through a phone library, GBP.dll. The one that comes with Velmoran talks only to its phone emulator; for a real phone, choose the GBP.DLL of your phone's maker, a 32-bit Windows DLL. Leave the box empty to install Velmoran's own."
  Pop $0
  ${If} $KeepInstalled == 1
    ${If} $KeptWhy == "gone"
      StrCpy $1 "and the file it was chosen from is no longer there"
    ${ElseIf} $KeptWhy == "differs"
      StrCpy $1 "nor a copy of $Remembered, the file chosen last time"
    ${Else}
      StrCpy $1 "nor one chosen in this installer"
    ${EndIf}
    ${NSD_SetText} $0 "Velmoran reaches the phone through a phone library, GBP.dll. The one installed in $INSTDIR is not Velmoran's own, $1: it is kept. Leave the box empty to keep it, or choose another GBP.DLL."
  ${EndIf}
  ${NSD_CreateFileRequest} 0 122 78% 12u "$PhoneLibrary"
  Pop $PhoneLibraryField
  ${NSD_CreateBrowseButton} 80% 120 20% 14u "Browse..."
  Pop $0
  ${NSD_OnClick} $0 BrowsePhoneLibrary
  ${If} $KeepInstalled == 1
    ${NSD_CreateCheckBox} 0 150 100% 12u "Replace the installed one with Velmoran's own GBP.dll"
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
    Call MakeLibraryPathWhole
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

; Puts the phone library in place, before anything else is installed: when
; the chosen file cannot be copied, the install stops with nothing replaced.
; The GBP.dll installed in $INSTDIR, chosen itself (by any spelling of its
; name), is kept, unless it is ours, which this version's replaces.
Function InstallPhoneLibrary
  ${If} $PhoneLibrary != ""
    StrCpy $0 1
    ${If} ${FileExists} "$INSTDIR\GBP.dll"
      nsExec::Exec '"$PLUGINSDIR\check-phone-library.exe" --same-file "$PhoneLibrary" "$INSTDIR\GBP.dll"'
      Pop $0
    ${EndIf}
    ${If} $0 == 0
      Call InstalledIsOthers
      ${If} $1 == 1
        DetailPrint "Phone library: the GBP.dll installed in $INSTDIR, chosen itself, is kept"
        StrCpy $KeepInstalled 1
      ${Else}
        StrCpy $PhoneLibrary ""
        StrCpy $KeepInstalled 0
      ${EndIf}
      Return
    ${EndIf}
    DetailPrint "Phone library: $PhoneLibrary"
    ClearErrors
    CopyFiles /SILENT /FILESONLY "$PhoneLibrary" "$INSTDIR\GBP.dll"
    ${If} ${Errors}
      MessageBox MB_ICONSTOP "Could not copy the phone library $PhoneLibrary into $INSTDIR." /SD IDOK
      SetErrorLevel 2
      Quit
    ${EndIf}
  ${ElseIf} $KeepInstalled == 1
    DetailPrint "Phone library: the GBP.dll installed before is kept"
  ${EndIf}
FunctionEnd

Section "Velmoran"
  SetShellVarContext all
  SetOutPath "$INSTDIR"
  Call InstallPhoneLibrary
  File "${FILES}\velmoran.exe"
  ${If} $PhoneLibrary == ""
  ${AndIf} $KeepInstalled != 1
    File "${FILES}\GBP.dll"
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
  ; The file the installed library was chosen from: kept as it was while the
  ; installed one is kept.
  ${If} $PhoneLibrary == ""
  ${AndIf} $KeepInstalled == 1
    WriteRegStr HKLM "${APP_KEY}" "PhoneLibrary" "$Remembered"
  ${Else}
    WriteRegStr HKLM "${APP_KEY}" "PhoneLibrary" "$PhoneLibrary"
  ${EndIf}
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
  SetRegView default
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
  SetRegView default
SectionEnd

Section "Uninstall"
  SetShellVarContext all
  Delete "$SMPROGRAMS\Velmoran.lnk"
  Delete "$INSTDIR\velmoran.exe"
  Delete "$INSTDIR\GBP.dll"
  Delete "$INSTDIR\LICENSE.txt"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey HKLM "${APP_KEY}"
SectionEnd
