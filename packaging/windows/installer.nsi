; The Windows installer: per-machine, Romanian only, 64-bit. packaging/windows/pack-installer
; compiles it with makensis and passes the defines below.
;
;   PRODUCT, VERSION, IDENTIFIER, PROGRAM (the program to pack), LOADER (the WebView2 SDK's x64
;   WebView2Loader.dll), LICENCE (the SDK's licence text), ICON (.ico), LANGFILE (our Romanian
;   texts), OUTFILE, and optionally SIGNER: a program run as `SIGNER <file>` on the uninstaller and
;   on the finished installer, which signs the file in place; the pack fails when it fails;
;   BOOTSTRAPPER: the engine's Evergreen Bootstrapper (MicrosoftEdgeWebview2Setup.exe), packed and
;   run when the WebView2 Runtime is missing.
;
; Flags, matched as whole tokens and with their case (NSIS's own option macros would take /REPAIR
; for /R and cut values at "/"):
;   /P        passive: progress only, no questions
;   /UPDATE   an update over an installation: its folder is kept
;   /R        start the program again when done, as the interactive user and not elevated
;   /ARGS     the rest of the command line: the program's arguments for /R (must come last)
; and NSIS's own /S (silent) and /D=<folder>.
;
; Exit status: 0 installed (also when the WebView2 Runtime is missing and the run is passive or
; silent: that is recorded, see FindEngine), 1 stopped by the user, 2 a file could not be written
; (and NSIS's own failures), 3 the program still runs after a minute, 4 the install folder is
; refused or cannot be protected. With /R the program is started again on every one of these exits,
; the failed ones too (see RestartAfterFailure).

Unicode true
Target amd64-unicode
ManifestDPIAware true
RequestExecutionLevel admin
SetCompressor /SOLID lzma
; A file that cannot be written fails the install (Retry or Cancel; a silent run cancels): skipping
; it would leave a mixed installation that reports success.
AllowSkipFiles off

!ifdef SIGNER
  !uninstfinalize '"${SIGNER}" "%1"' = 0
  !finalize '"${SIGNER}" "%1"' = 0
!endif

!include MUI2.nsh
!include LogicLib.nsh
!include FileFunc.nsh

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${IDENTIFIER}"
!define PROGRAM_FILE "${PRODUCT}.exe"
!define LOADER_FILE "WebView2Loader.dll"
!define LICENCE_FILE "WebView2Loader-LICENSE.txt"
; Where the engine's own updater registers the WebView2 Runtime: machine-wide under the 32-bit view
; (WOW6432Node) of HKLM, per user under HKCU; its "pv" value is the installed version.
!define WEBVIEW2_CLIENT "Microsoft\EdgeUpdate\Clients\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}"
; An install folder outside Program Files gets this security descriptor: owned by Administrators,
; only Administrators and SYSTEM may change it or anything in it, Users may read and run; protected,
; so nothing is inherited from the folder above (C:\ lets every user change what is made in it).
!define FOLDER_SDDL "O:BAD:PAI(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)"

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
Var EngineVersion
Var InstalledDir ; the installation's folder as registered before this run ("" when none)
Var Staged       ; how many of the installed files have been dealt with (see StageInstalledFiles)
Var Whole        ; 0 when a failed install could not put the installation's files back

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
!define MUI_CUSTOMFUNCTION_ABORT RestartAfterFailure
!define MUI_PAGE_CUSTOMFUNCTION_PRE SkipWhenPassive
!define MUI_PAGE_CUSTOMFUNCTION_LEAVE LeaveDirectoryPage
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

; Plug-ins (the System plug-in) are unpacked into $PLUGINSDIR and loaded into this elevated process.
; NSIS makes that folder in $TEMP, which for an elevated installer is the temporary folder of the
; user who started it: a process of that user, unelevated, could replace a plug-in between its
; unpacking and its loading. So the folder is made first, before any plug-in is used, in Program
; Files, where only administrators may create anything; NSIS removes it when the installer ends.
; Not elevated (started as an ordinary user against its manifest), Program Files cannot be written
; and NSIS's own folder is kept: such a run has no rights to gain.
!macro PRIVATE_PLUGINS_DIR un
Function ${un}UsePrivatePluginsDir
  ClearErrors
  GetTempFileName $0 "$PROGRAMFILES64"
  ${If} ${Errors}
  ${OrIf} $0 == ""
    Return
  ${EndIf}
  Delete "$0"
  ClearErrors
  CreateDirectory "$0"
  ${IfNot} ${Errors}
    UnsafeStrCpy $PLUGINSDIR "$0"
  ${EndIf}
FunctionEnd
!macroend
!insertmacro PRIVATE_PLUGINS_DIR ""
!insertmacro PRIVATE_PLUGINS_DIR "un."

; Whether the WebView2 Runtime is installed, as its documentation says to find out: the "pv" value
; of the runtime's client key, machine-wide and then for the user; missing, empty or 0.0.0.0 means
; not installed. Leaves the version in $EngineVersion ("" when there is none). HKCU is the hive of
; the account the installer runs as: when elevation asked for another administrator's password, a
; runtime installed for the user alone is not seen (the program itself still finds it).
Function FindEngine
  StrCpy $EngineVersion ""
  ReadRegStr $0 HKLM "SOFTWARE\WOW6432Node\${WEBVIEW2_CLIENT}" "pv"
  ${If} $0 == ""
  ${OrIf} $0 == "0.0.0.0"
    ReadRegStr $0 HKCU "Software\${WEBVIEW2_CLIENT}" "pv"
  ${EndIf}
  ${If} $0 != ""
  ${AndIf} $0 != "0.0.0.0"
    StrCpy $EngineVersion $0
  ${EndIf}
FunctionEnd

; $INSTDIR as a full path without "." or ".." parts and without a trailing backslash, so that
; whether it lies in Program Files can be read from its text.
Function CanonicalInstallDir
  System::Call 'kernel32::GetFullPathNameW(w "$INSTDIR", i ${NSIS_MAX_STRLEN}, w .r0, p 0) i .r1'
  ${If} $1 > 0
  ${AndIf} $1 < ${NSIS_MAX_STRLEN}
    StrCpy $INSTDIR $0
  ${EndIf}
  ${Do}
    StrCpy $0 $INSTDIR 1 -1
    StrLen $1 $INSTDIR
    ${If} $0 != "\"
    ${OrIf} $1 <= 3
      ${ExitDo}
    ${EndIf}
    IntOp $1 $1 - 1
    StrCpy $INSTDIR $INSTDIR $1
  ${Loop}
FunctionEnd

; $1 = 1 when $INSTDIR lies inside Program Files (either of them), whose own access list already
; keeps users from changing what is in it; 0 otherwise.
Function InProgramFiles
  StrCpy $1 0
  ${ForEach} $2 1 2 + 1
    ${If} $2 = 1
      StrCpy $3 "$PROGRAMFILES64\"
    ${Else}
      StrCpy $3 "$PROGRAMFILES32\"
    ${EndIf}
    StrLen $4 $3
    StrCpy $5 $INSTDIR $4
    ${If} $5 == $3
      StrCpy $1 1
    ${EndIf}
  ${Next}
FunctionEnd

; A folder outside Program Files is taken only when it is new, empty, or the installation being
; updated (as the uninstall entry names it): what someone left in a folder of their own (a DLL
; the program would load from beside itself) must not end up in an administrator's installation.
; $0 = "" when the folder may be used.
Function CheckInstallFolder
  Call CanonicalInstallDir
  StrCpy $0 ""
  Call InProgramFiles
  ${If} $1 = 1
    Return
  ${EndIf}
  ReadRegStr $2 HKLM "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $2 == $INSTDIR
    Return
  ${EndIf}
  ${If} ${FileExists} "$INSTDIR\*.*"
    FindFirst $3 $4 "$INSTDIR\*"
    ${DoWhile} $4 != ""
      ${If} $4 != "."
      ${AndIf} $4 != ".."
        StrCpy $0 "not empty"
        ${ExitDo}
      ${EndIf}
      FindNext $3 $4
    ${Loop}
    FindClose $3
  ${ElseIf} ${FileExists} "$INSTDIR"
    StrCpy $0 "not a folder"
  ${EndIf}
FunctionEnd

Function LeaveDirectoryPage
  Call CheckInstallFolder
  ${If} $0 != ""
    MessageBox MB_ICONEXCLAMATION "$(DorvexFolderNotEmpty)"
    Abort
  ${EndIf}
FunctionEnd

; Gives an install folder outside Program Files the access list of FOLDER_SDDL. It is set on the
; topmost folder that this install creates (C:\Apps when C:\Apps\Dorvex is asked for and C:\Apps
; does not exist), so that no folder made here keeps what it would inherit; what is inside
; inherits from it. $0 = 0 when done (or not needed), else the system's error code; $6 the
; folder it was set on ("" when not needed).
Function ProtectInstallFolder
  StrCpy $0 0
  StrCpy $6 ""
  Call InProgramFiles
  ${If} $1 = 1
    Return
  ${EndIf}
  StrCpy $6 $INSTDIR
  ${Do}
    ${GetParent} $6 $7
    ${If} $7 == ""
    ${OrIf} ${FileExists} "$7\*.*"
      ${ExitDo}
    ${EndIf}
    StrCpy $6 $7
  ${Loop}
  StrCpy $7 "${FOLDER_SDDL}"
  ; A new top folder is made with its access list: nobody else can make it, or open it, first.
  ${IfNot} ${FileExists} "$6\*.*"
    Call CreatePrivateFolder
    ${If} $0 != 0
      Return
    ${EndIf}
  ${EndIf}
  ClearErrors
  CreateDirectory "$INSTDIR"
  ${If} ${Errors}
    StrCpy $0 3 ; ERROR_PATH_NOT_FOUND
    Return
  ${EndIf}
  Call SetFolderSecurity
FunctionEnd

; Sets the owner and the protected access list of the SDDL text $7 on the folder $6. $0 = 0 when
; done, else the system's error code.
!macro SET_FOLDER_SECURITY un
Function ${un}SetFolderSecurity
  System::Call 'advapi32::ConvertStringSecurityDescriptorToSecurityDescriptorW(w r7, i 1, *p .r1, p 0) i .r2 ?e'
  Pop $0
  ${If} $2 = 0
    ${If} $0 = 0
      StrCpy $0 87 ; ERROR_INVALID_PARAMETER
    ${EndIf}
    Return
  ${EndIf}
  System::Call 'advapi32::GetSecurityDescriptorDacl(p r1, *i .r3, *p .r4, *i .r5) i .r2'
  System::Call 'advapi32::GetSecurityDescriptorOwner(p r1, *p .r5, *i .r3) i .r2'
  ; OWNER | DACL | PROTECTED_DACL
  System::Call 'advapi32::SetNamedSecurityInfoW(w r6, i 1, i 0x80000005, p r5, p 0, p r4, p 0) i .r0'
  System::Call 'kernel32::LocalFree(p r1)'
FunctionEnd
!macroend
!insertmacro SET_FOLDER_SECURITY ""
!insertmacro SET_FOLDER_SECURITY "un."

; Makes the folder $6 with the security descriptor of the SDDL text $7 in one step; fails when the
; folder exists already (whoever made it could still hold it open). $0 = 0 when made, else the
; system's error code (183 when it existed).
!macro CREATE_PRIVATE_FOLDER un
Function ${un}CreatePrivateFolder
  System::Call 'advapi32::ConvertStringSecurityDescriptorToSecurityDescriptorW(w r7, i 1, *p .r1, p 0) i .r2 ?e'
  Pop $0
  ${If} $2 = 0
    ${If} $0 = 0
      StrCpy $0 87 ; ERROR_INVALID_PARAMETER
    ${EndIf}
    Return
  ${EndIf}
  ; SECURITY_ATTRIBUTES: nLength, (padding), lpSecurityDescriptor, bInheritHandle, (padding)
  System::Call '*(i 24, i 0, p r1, i 0, i 0) p .r3'
  System::Call 'kernel32::CreateDirectoryW(w r6, p r3) i .r2 ?e'
  Pop $0
  System::Free $3
  System::Call 'kernel32::LocalFree(p r1)'
  ${If} $2 <> 0
    StrCpy $0 0
  ${ElseIf} $0 = 0
    StrCpy $0 1 ; ERROR_INVALID_FUNCTION
  ${EndIf}
FunctionEnd
!macroend
!insertmacro CREATE_PRIVATE_FOLDER ""
!insertmacro CREATE_PRIVATE_FOLDER "un."

; The running program holds its mutex (Local\<identifier>, created by the program with the default
; security of its user) until it ends; a running program's file cannot be replaced, so the files are
; written only once it is gone. "Local\" is the namespace of this installer's session, which is the
; session of the user who started it (elevation keeps the session): only that user's instance is
; waited for by its mutex. An object of that name that cannot be opened (another account's, as
; when elevation asked for another administrator's password, or not a mutex) counts as held too;
; whoever made it can hold the installer back for the bounded wait, and no longer. After the mutex,
; the program's own file must be free: an instance running in another session holds it, and the
; files are not half replaced around it. At most a minute in all.
!macro WAIT_FOR_PROGRAM un
Function ${un}WaitForProgram
  StrCpy $1 0
  ${Do}
    System::Call 'kernel32::OpenMutexW(i 0x00100000, i 0, w "Local\${IDENTIFIER}") p.r0 ?e'
    Pop $2
    StrCpy $3 1
    ${If} $0 P<> 0
      System::Call 'kernel32::CloseHandle(p r0)'
    ${ElseIf} $2 = 2 ; ERROR_FILE_NOT_FOUND: no object of that name
      StrCpy $3 0
    ${EndIf}
    ${If} $3 = 0
      ${IfNot} ${FileExists} "$INSTDIR\${PROGRAM_FILE}"
        Return
      ${EndIf}
      ClearErrors
      FileOpen $4 "$INSTDIR\${PROGRAM_FILE}" a
      ${IfNot} ${Errors}
        FileClose $4
        Return
      ${EndIf}
    ${EndIf}
    ${If} $1 = 0
      DetailPrint "Se așteaptă închiderea ${PRODUCT}..."
    ${EndIf}
    ${If} $1 >= 600
      SetErrorLevel 3
      !if "${un}" == ""
        Call RestartAfterFailure
      !endif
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

; The files an install writes into $INSTDIR, each given to the function as $R0 (and its place in
; the list, from 1, as $R2); in the order they are written.
!define INSTALLED_FILES 5
!macro FOR_EACH_INSTALLED_FILE function
  ${ForEach} $R2 1 ${INSTALLED_FILES} + 1
    ${Select} $R2
      ${Case} 1
        StrCpy $R0 "${PROGRAM_FILE}"
      ${Case} 2
        StrCpy $R0 "${LOADER_FILE}"
      ${Case} 3
        StrCpy $R0 "${LICENCE_FILE}"
      ${Case} 4
        StrCpy $R0 "icon.ico"
      ${Case} 5
        StrCpy $R0 "uninstall.exe"
    ${EndSelect}
    Call ${function}
  ${Next}
!macroend
!define PREVIOUS_SUFFIX ".previous"

; Before anything is written, the installed files are moved aside within their folder (a rename,
; which either happens whole or not at all), so that a failure halfway leaves the installation as
; it was, not half replaced: RestoreInstalledFiles moves them back. $Staged counts the files dealt
; with, in order (moved, or not there); it stops at the first that cannot be moved.
Function StageFile
  IntOp $R3 $R2 - 1
  ${If} $Staged != $R3
    Return
  ${EndIf}
  ${If} ${FileExists} "$INSTDIR\$R0"
    ; Left by an install that ended without cleaning up (the computer stopped): the files in place
    ; are the newer ones. One that cannot be removed makes the rename fail.
    Delete "$INSTDIR\$R0${PREVIOUS_SUFFIX}"
    ClearErrors
    Rename "$INSTDIR\$R0" "$INSTDIR\$R0${PREVIOUS_SUFFIX}"
    ${If} ${Errors}
      Return
    ${EndIf}
  ${EndIf}
  StrCpy $Staged $R2
FunctionEnd

Function StageInstalledFiles
  StrCpy $Staged 0
  !insertmacro FOR_EACH_INSTALLED_FILE StageFile
FunctionEnd

; Puts a moved file back over what was written in its place, and removes a file this install wrote
; that was not there before. Files after the ones staged are the originals, untouched. $R1 = 1
; when something could not be put back.
Function RestoreFile
  ${If} $R2 > $Staged
    Return
  ${EndIf}
  ${If} ${FileExists} "$INSTDIR\$R0${PREVIOUS_SUFFIX}"
    Delete "$INSTDIR\$R0"
    ClearErrors
    Rename "$INSTDIR\$R0${PREVIOUS_SUFFIX}" "$INSTDIR\$R0"
    ${If} ${Errors}
      StrCpy $R1 1
    ${EndIf}
  ${ElseIf} ${FileExists} "$INSTDIR\$R0"
    ClearErrors
    Delete "$INSTDIR\$R0"
    ${If} ${Errors}
      StrCpy $R1 1
    ${EndIf}
  ${EndIf}
FunctionEnd

; After a failed write: the installation as it was, or, where that cannot be done, $Whole = 0 (its
; moved files stay beside it, under their names with PREVIOUS_SUFFIX).
Function RestoreInstalledFiles
  StrCpy $R1 0
  !insertmacro FOR_EACH_INSTALLED_FILE RestoreFile
  StrCpy $Staged 0
  ${If} $R1 != 0
  ${AndIf} $INSTDIR == $InstalledDir
    StrCpy $Whole 0
  ${EndIf}
FunctionEnd

Function DropFile
  Delete "$INSTDIR\$R0${PREVIOUS_SUFFIX}"
  ${If} ${FileExists} "$INSTDIR\$R0${PREVIOUS_SUFFIX}"
    Delete /REBOOTOK "$INSTDIR\$R0${PREVIOUS_SUFFIX}"
  ${EndIf}
FunctionEnd

; With /R the program handed over to this installer and has ended; an install that fails or is
; stopped must not leave the user without it. So every exit of such a run starts it again: the
; installation as registered before this run (the folder the program ran from, never a folder that
; was refused), when its files are whole; when they could not be put back, nothing is started
; rather than a mix of two versions.
Function RestartAfterFailure
  ${If} $Restart != 1
  ${OrIf} $InstalledDir == ""
  ${OrIf} $Whole != 1
    Return
  ${EndIf}
  ${IfNot} ${FileExists} "$InstalledDir\${PROGRAM_FILE}"
    Return
  ${EndIf}
  Push $INSTDIR
  StrCpy $INSTDIR $InstalledDir
  Call StartProgram
  Pop $INSTDIR
FunctionEnd

; A write failed inside the section: the installation is put back, the program started again, and
; the installer ends with 2.
Function FailWrite
  Call RestoreInstalledFiles
  Call RestartAfterFailure
  SetErrorLevel 2
  ${IfNot} ${Silent}
    MessageBox MB_ICONSTOP "$(DorvexWriteFailed)"
  ${EndIf}
  Quit
FunctionEnd

; NSIS's own failure (a file it could not write, after Cancel or in a silent run).
Function .onInstFailed
  ${If} $Staged > 0
    Call RestoreInstalledFiles
  ${EndIf}
  Call RestartAfterFailure
FunctionEnd

Function .onInit
  Call UsePrivatePluginsDir
  SetShellVarContext all
  SetRegView 64
  Call ParseCommandLine
  StrCpy $Staged 0
  StrCpy $Whole 1
  ; An update goes where the installation is (unless /D names a folder).
  ReadRegStr $0 HKLM "${UNINSTALL_KEY}" "InstallLocation"
  StrCpy $InstalledDir $0
  ${If} $0 != ""
  ${AndIf} $INSTDIR == "$PROGRAMFILES64\${PRODUCT}"
    StrCpy $INSTDIR $0
  ${EndIf}
  ${If} $Passive = 1
    SetAutoClose true
  ${EndIf}
  ; Without the engine the program cannot start: said before anything is installed, with what to
  ; do. Going on is the default (the runtime can be installed before or after the program, and the
  ; program says the same at its start); stopping leaves the computer as it was. The address is
  ; only shown: a browser opened from here would run elevated. Passive and silent runs record it
  ; (FindEngine's result, in the uninstall entry) and go on.
  Call FindEngine
  !ifdef BOOTSTRAPPER
  ; With the bootstrapper packed the runtime is installed, not asked about (in the section).
  StrCpy $0 1
  !else
  StrCpy $0 0
  !endif
  ${If} $EngineVersion == ""
  ${AndIf} $Passive = 0
  ${AndIf} $0 = 0
  ${AndIfNot} ${Silent}
    MessageBox MB_YESNO|MB_ICONEXCLAMATION|MB_DEFBUTTON1 "$(DorvexEngineMissing)" IDYES engine_go_on
    Call RestartAfterFailure
    SetErrorLevel 1
    Quit
    engine_go_on:
  ${EndIf}
FunctionEnd

Section "Install"
  SetShellVarContext all
  SetRegView 64
  Call CheckInstallFolder
  ${If} $0 != ""
    SetErrorLevel 4
    Call RestartAfterFailure
    ${IfNot} ${Silent}
      MessageBox MB_ICONSTOP "$(DorvexFolderNotEmpty)"
    ${EndIf}
    Quit
  ${EndIf}
  Call WaitForProgram
  Call ProtectInstallFolder
  ${If} $0 != 0
    SetErrorLevel 4
    Call RestartAfterFailure
    ${IfNot} ${Silent}
      MessageBox MB_ICONSTOP "$(DorvexFolderNotProtected)"
    ${EndIf}
    Quit
  ${EndIf}
  SetOutPath "$INSTDIR"
  Call StageInstalledFiles
  ${If} $Staged != ${INSTALLED_FILES}
    Call FailWrite
  ${EndIf}
  File "/oname=${PROGRAM_FILE}" "${PROGRAM}"
  File "/oname=${LOADER_FILE}" "${LOADER}"
  File "/oname=${LICENCE_FILE}" "${LICENCE}"
  File "/oname=icon.ico" "${ICON}"
  ClearErrors
  WriteUninstaller "$INSTDIR\uninstall.exe"
  ${If} ${Errors}
    Call FailWrite
  ${EndIf}
  StrCpy $Staged 0
  !insertmacro FOR_EACH_INSTALLED_FILE DropFile
  CreateShortCut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\${PROGRAM_FILE}" "" "$INSTDIR\icon.ico"
  ${If} $Update = 0
    CreateShortCut "$DESKTOP\${PRODUCT}.lnk" "$INSTDIR\${PROGRAM_FILE}" "" "$INSTDIR\icon.ico"
  ${EndIf}
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PRODUCT}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\icon.ico"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  ; "_?=" last, unquoted (NSIS reads the rest of the line): see un.RunFromPrivateCopy.
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe" _?=$INSTDIR'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S _?=$INSTDIR'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
  ; The topmost folder this install made outside Program Files: the uninstaller removes the empty
  ; folders up to it. An update into the same folder keeps the first install's record.
  ${If} $6 != ""
    ReadRegStr $0 HKLM "${UNINSTALL_KEY}" "CreatedFolder"
    StrLen $1 "$0\"
    StrCpy $2 "$INSTDIR\" $1
    ${If} $0 == ""
    ${OrIf} $2 != "$0\"
      WriteRegStr HKLM "${UNINSTALL_KEY}" "CreatedFolder" "$6"
    ${EndIf}
  ${EndIf}
  !ifdef BOOTSTRAPPER
  ; The bootstrapper downloads the runtime and installs it for the whole machine (it is run
  ; elevated); it needs the network. It is unpacked into the plug-ins folder, which only
  ; administrators can write (see UsePrivatePluginsDir). Whether it worked is read from the
  ; runtime's registration again, not from its exit status.
  ${If} $EngineVersion == ""
    DetailPrint "Se instalează Microsoft Edge WebView2 Runtime..."
    File "/oname=$PLUGINSDIR\MicrosoftEdgeWebview2Setup.exe" "${BOOTSTRAPPER}"
    ExecWait '"$PLUGINSDIR\MicrosoftEdgeWebview2Setup.exe" /silent /install' $0
    Delete "$PLUGINSDIR\MicrosoftEdgeWebview2Setup.exe"
    Call FindEngine
    ${If} $EngineVersion == ""
    ${AndIf} $Passive = 0
    ${AndIfNot} ${Silent}
      MessageBox MB_ICONEXCLAMATION "$(DorvexEngineNotInstalled)"
    ${EndIf}
  ${EndIf}
  !endif
  ; What the engine check found, for support and for the program: the runtime's version, or
  ; "missing".
  ${If} $EngineVersion == ""
    WriteRegStr HKLM "${UNINSTALL_KEY}" "WebView2Runtime" "missing"
    DetailPrint "Lipsește Microsoft Edge WebView2 Runtime."
  ${Else}
    WriteRegStr HKLM "${UNINSTALL_KEY}" "WebView2Runtime" "$EngineVersion"
  ${EndIf}
SectionEnd

Function .onInstSuccess
  ${If} $Restart = 1
    Call StartProgram
  ${EndIf}
FunctionEnd

; An uninstaller cannot remove its own file while it runs, so it runs from a copy. NSIS 3.08 makes
; that copy in the temporary folder of the user who started it (%TEMP%\~nsuA.tmp\Au_.exe) and runs
; it elevated: that user's unelevated processes could replace it in between. The registered
; uninstall commands pass "_?=<folder>", which makes NSIS skip its own copy; this one is made in a
; new folder under Windows\Temp, created with an access list that admits only administrators and
; SYSTEM (users may create folders in Windows\Temp: one of that name made first fails this) and
; checked empty before the copy goes in, and it removes itself at the next restart. Where that cannot be
; done, the uninstaller goes on in place and its own file goes at the next restart.
!define UNINSTALLER_COPY "${PRODUCT}-un.exe"
!define PRIVATE_SDDL "O:BAD:PAI(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)"
Function un.RunFromPrivateCopy
  ClearErrors
  GetTempFileName $6 "$WINDIR\Temp"
  ${If} ${Errors}
    Return
  ${EndIf}
  Delete "$6"
  StrCpy $7 "${PRIVATE_SDDL}"
  Call un.CreatePrivateFolder
  ${If} $0 != 0
    Return
  ${EndIf}
  Call un.SetFolderSecurity
  StrCpy $3 $0
  FindFirst $1 $2 "$6\*"
  ${DoWhile} $2 != ""
    ${If} $2 != "."
    ${AndIf} $2 != ".."
      StrCpy $3 1
    ${EndIf}
    FindNext $1 $2
  ${Loop}
  FindClose $1
  ${If} $3 != 0
    RMDir /r "$6"
    Return
  ${EndIf}
  ClearErrors
  CopyFiles /SILENT "$EXEPATH" "$6\${UNINSTALLER_COPY}"
  ${If} ${Errors}
    RMDir /r "$6"
    Return
  ${EndIf}
  ${If} ${Silent}
    Exec '"$6\${UNINSTALLER_COPY}" /S _?=$INSTDIR'
  ${Else}
    Exec '"$6\${UNINSTALLER_COPY}" _?=$INSTDIR'
  ${EndIf}
  ${IfNot} ${Errors}
    SetErrorLevel 0
    Quit
  ${EndIf}
  RMDir /r "$6"
FunctionEnd

Function un.onInit
  Call un.UsePrivatePluginsDir
  SetShellVarContext all
  SetRegView 64
  ${If} $EXEDIR == $INSTDIR
  ${AndIf} $EXEFILE == "uninstall.exe"
    Call un.RunFromPrivateCopy
  ${EndIf}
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
  ; What an install that was stopped halfway may have left.
  Delete "$INSTDIR\${PROGRAM_FILE}${PREVIOUS_SUFFIX}"
  Delete "$INSTDIR\${LOADER_FILE}${PREVIOUS_SUFFIX}"
  Delete "$INSTDIR\${LICENCE_FILE}${PREVIOUS_SUFFIX}"
  Delete "$INSTDIR\icon.ico${PREVIOUS_SUFFIX}"
  Delete "$INSTDIR\uninstall.exe${PREVIOUS_SUFFIX}"
  ; The copy may start before the uninstaller it came from has ended: a few seconds for its file.
  ${For} $0 1 50
    ClearErrors
    Delete "$INSTDIR\uninstall.exe"
    ${IfNot} ${Errors}
      ${Break}
    ${EndIf}
    Sleep 100
  ${Next}
  Delete /REBOOTOK "$INSTDIR\uninstall.exe"
  ${If} $EXEFILE == "${UNINSTALLER_COPY}"
    Delete /REBOOTOK "$EXEPATH"
    RMDir /REBOOTOK "$EXEDIR"
  ${EndIf}
  RMDir /REBOOTOK "$INSTDIR"
  ; The folders above it that the install made, while they are empty.
  ReadRegStr $0 HKLM "${UNINSTALL_KEY}" "CreatedFolder"
  StrLen $1 "$0\"
  StrCpy $2 "$INSTDIR\" $1
  ${If} $0 != ""
  ${AndIf} $2 == "$0\"
    StrCpy $3 $INSTDIR
    ${DoWhile} $3 != $0
      ${GetParent} $3 $3
      ${If} $3 == ""
        ${ExitDo}
      ${EndIf}
      RMDir $3
    ${Loop}
  ${EndIf}
  Delete "$SMPROGRAMS\${PRODUCT}.lnk"
  Delete "$DESKTOP\${PRODUCT}.lnk"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
