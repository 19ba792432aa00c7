; The Windows installer: per-machine, Romanian only, 64-bit. packaging/windows/pack-installer
; compiles it with makensis and passes the defines below.
;
;   PRODUCT, VERSION, IDENTIFIER, PROGRAM (the program to pack), LOADER (the WebView2 SDK's x64
;   WebView2Loader.dll), LICENCE (the SDK's licence text), ICON (.ico), LANGFILE (our Romanian
;   texts), OUTFILE, and optionally SIGNER: a program run as `SIGNER <file>` on the uninstaller and
;   on the finished installer, which signs the file in place; the pack fails when it fails.
;
; Flags, matched as whole tokens and with their case (NSIS's own option macros would take /REPAIR
; for /R and cut values at "/"):
;   /P        passive: progress only, no questions
;   /UPDATE   an update over an installation: its folder is kept
;   /R        start the program again when done, as the interactive user and not elevated
;   /ARGS     the rest of the command line: the program's arguments for /R (must come last)
; and NSIS's own /S (silent) and /D=<folder>.

Unicode true
Target amd64-unicode
ManifestDPIAware true
RequestExecutionLevel admin
SetCompressor /SOLID lzma

!ifdef SIGNER
  !uninstfinalize '"${SIGNER}" "%1"' = 0
  !finalize '"${SIGNER}" "%1"' = 0
!endif

!include MUI2.nsh
!include LogicLib.nsh

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${IDENTIFIER}"
!define PROGRAM_FILE "${PRODUCT}.exe"
!define LOADER_FILE "WebView2Loader.dll"
!define LICENCE_FILE "WebView2Loader-LICENSE.txt"

Name "${PRODUCT}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\${PRODUCT}"
BrandingText "${PRODUCT} ${VERSION}"
ShowInstDetails nevershow
ShowUninstDetails nevershow

Var Passive
Var Update
Var Restart
Var ProgramArgs

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
!define MUI_PAGE_CUSTOMFUNCTION_PRE SkipWhenPassive
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
; No "start the program" box: the installer is elevated, and the program must not be.
!define MUI_PAGE_CUSTOMFUNCTION_PRE SkipWhenPassive
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

!include "${LANGFILE}"
!insertmacro MUI_LANGUAGE "Romanian"
!define DORVEX_NLF_STRINGS
!include "${LANGFILE}"

; One token of $0 (length $1) from position $2, up to a space outside double quotes; the token in
; $3, $2 after it.
Function ReadToken
  Push $4
  Push $5
  Push $6
  StrCpy $5 0
  StrCpy $6 $2
  ${Do}
    ${If} $2 >= $1
      ${ExitDo}
    ${EndIf}
    StrCpy $4 $0 1 $2
    ${If} $4 == '"'
      IntOp $5 1 - $5
    ${ElseIf} $4 == " "
    ${AndIf} $5 = 0
      ${ExitDo}
    ${EndIf}
    IntOp $2 $2 + 1
  ${Loop}
  IntOp $4 $2 - $6
  StrCpy $3 $0 $4 $6
  Pop $6
  Pop $5
  Pop $4
FunctionEnd

Function ParseCommandLine
  StrCpy $Passive 0
  StrCpy $Update 0
  StrCpy $Restart 0
  StrCpy $ProgramArgs ""
  StrCpy $0 $CMDLINE
  StrLen $1 $0
  StrCpy $2 0
  Call ReadToken ; the installer's own path
  ${Do}
    ${Do}
      ${If} $2 >= $1
        Return
      ${EndIf}
      StrCpy $4 $0 1 $2
      ${If} $4 != " "
        ${ExitDo}
      ${EndIf}
      IntOp $2 $2 + 1
    ${Loop}
    Call ReadToken
    ${If} $3 S== "/P"
      StrCpy $Passive 1
    ${ElseIf} $3 S== "/UPDATE"
      StrCpy $Update 1
    ${ElseIf} $3 S== "/R"
      StrCpy $Restart 1
    ${ElseIf} $3 S== "/ARGS"
      IntOp $2 $2 + 1
      StrCpy $ProgramArgs $0 "" $2
      Return
    ${EndIf}
  ${Loop}
FunctionEnd

Function SkipWhenPassive
  ${If} $Passive = 1
    Abort
  ${EndIf}
FunctionEnd

; The running program holds its mutex (Local\<identifier>) until it ends; a running program's file
; cannot be replaced, so the files are written only once it is gone. At most a minute.
!macro WAIT_FOR_PROGRAM un
Function ${un}WaitForProgram
  StrCpy $1 0
  ${Do}
    System::Call 'kernel32::OpenMutexW(i 0x00100000, i 0, w "Local\${IDENTIFIER}") p.r0'
    ${If} $0 P= 0
      Return
    ${EndIf}
    System::Call 'kernel32::CloseHandle(p r0)'
    ${If} $1 = 0
      DetailPrint "Se așteaptă închiderea ${PRODUCT}..."
    ${EndIf}
    ${If} $1 >= 600
      SetErrorLevel 3
      ${IfNot} ${Silent}
        MessageBox MB_ICONSTOP "${PRODUCT} încă rulează. Închideți-l și încercați din nou."
      ${EndIf}
      Quit
    ${EndIf}
    Sleep 100
    IntOp $1 $1 + 1
  ${Loop}
FunctionEnd
!macroend
!insertmacro WAIT_FOR_PROGRAM ""
!insertmacro WAIT_FOR_PROGRAM "un."

; Starts the program as the interactive user, not elevated. The installer runs elevated, and a
; program it starts itself would inherit that token; so it asks the desktop shell (explorer, which
; runs as the user) to open a shortcut that carries the arguments, and the shell starts the program
; with its own token. Wine has no separate tokens (every process runs with full rights), so there
; the program is started directly; tests under wine show the arguments arriving, not the token.
Function StartProgram
  CreateShortCut "$INSTDIR\restart.lnk" "$INSTDIR\${PROGRAM_FILE}" "$ProgramArgs" "$INSTDIR\${PROGRAM_FILE}"
  SetFileAttributes "$INSTDIR\restart.lnk" HIDDEN
  System::Call 'ntdll::wine_get_version() t.r0 ?e'
  Pop $1
  ${If} $0 == "error"
  ${OrIf} $0 == ""
    Exec '"$WINDIR\explorer.exe" "$INSTDIR\restart.lnk"'
  ${Else}
    Exec '"$INSTDIR\${PROGRAM_FILE}" $ProgramArgs'
  ${EndIf}
FunctionEnd

Function .onInit
  SetShellVarContext all
  SetRegView 64
  Call ParseCommandLine
  ; An update goes where the installation is (unless /D names a folder).
  ReadRegStr $0 HKLM "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $0 != ""
  ${AndIf} $INSTDIR == "$PROGRAMFILES64\${PRODUCT}"
    StrCpy $INSTDIR $0
  ${EndIf}
  ${If} $Passive = 1
    SetAutoClose true
  ${EndIf}
FunctionEnd

Section "Install"
  SetShellVarContext all
  SetRegView 64
  Call WaitForProgram
  SetOutPath "$INSTDIR"
  File "/oname=${PROGRAM_FILE}" "${PROGRAM}"
  File "/oname=${LOADER_FILE}" "${LOADER}"
  File "/oname=${LICENCE_FILE}" "${LICENCE}"
  File "/oname=icon.ico" "${ICON}"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  CreateShortCut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\${PROGRAM_FILE}" "" "$INSTDIR\icon.ico"
  ${If} $Update = 0
    CreateShortCut "$DESKTOP\${PRODUCT}.lnk" "$INSTDIR\${PROGRAM_FILE}" "" "$INSTDIR\icon.ico"
  ${EndIf}
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PRODUCT}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\icon.ico"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Function .onInstSuccess
  ${If} $Restart = 1
    Call StartProgram
  ${EndIf}
FunctionEnd

Function un.onInit
  SetShellVarContext all
  SetRegView 64
FunctionEnd

; The user's own data (the device key, a saved login) lives in each user's local application data
; and belongs to the user, not to the installation: it is never touched.
Section "Uninstall"
  SetShellVarContext all
  SetRegView 64
  Call un.WaitForProgram
  Delete "$INSTDIR\${PROGRAM_FILE}"
  Delete "$INSTDIR\${LOADER_FILE}"
  Delete "$INSTDIR\${LICENCE_FILE}"
  Delete "$INSTDIR\icon.ico"
  Delete "$INSTDIR\restart.lnk"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  Delete "$SMPROGRAMS\${PRODUCT}.lnk"
  Delete "$DESKTOP\${PRODUCT}.lnk"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
