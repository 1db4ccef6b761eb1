; The uninstaller that the setup program puts beside the program, as mirel-uninstall.exe: removes
; our two files, our verb and our navigation-pane folder, and nothing else (the links in
; Favorites are the user's). An earlier setup also copied the verb into the installing user's own
; classes: that copy goes too, for the user who uninstalls.
; It is an ordinary program, not NSIS's built-in uninstaller (which starts a copy of itself from
; the temporary folder and ends at once), so whoever runs it gets its exit code when the removal is
; done: 0 removed, 1 not confirmed, 2 Windows 11's first-menu package could not be taken away
; (then nothing is removed), 3010 removed but for a file in use, which goes at the next restart.
; Only its own file outlives it, by a moment: a running program cannot remove itself, so a copy
; of it (/CLEANUP), in the Windows directory where only administrators may write, removes it once
; this one has ended, and marks itself for removal at the next restart. Only the installed
; uninstaller does that; a copy run from elsewhere removes the installed one and starts nothing.
; A file that a program holds is set aside under a name of its own and only that name waits for
; the restart: an installation made before it stays whole.
; makensis -DPRODUCT=<product.nsh> -DMENU_REGISTRAR_EXE=<MirelRegister.exe> -DSETUP_PLUGIN=<MirelSetup.dll>
;          -DOUTFILE=<mirel-uninstall.exe>
;          [-DSIGN=<sign.sh>] uninstall.nsi
Unicode true
SetCompressor /SOLID lzma

!include "${PRODUCT}"
!include "common.nsh"

; A signed build signs the uninstaller before the setup program packs it.
!ifdef SIGN
    !finalize '"${SIGN}" "%1"' = 0
!endif

!include "MUI2.nsh"
!include "FileFunc.nsh"
!include "LogicLib.nsh"
!include "WordFunc.nsh"

Name "${PRODUCT_NAME} ${MSI_VERSION}"
Caption "${PRODUCT_NAME}のアンインストール"
OutFile "${OUTFILE}"
InstallDir "$WINDIR"
RequestExecutionLevel admin
; Sharp on a high-DPI screen, as the program is.
ManifestDPIAware true
ShowInstDetails show
!insertmacro VersionInfo "${PRODUCT_NAME} アンインストーラー"

!define MUI_ICON "..\res\mirel.ico"
; An ordinary program's progress page speaks of installing: this one removes.
!define MUI_PAGE_HEADER_TEXT "アンインストールしています"
!define MUI_PAGE_HEADER_SUBTEXT "${PRODUCT_NAME}を削除しています。しばらくお待ちください。"
!define MUI_INSTFILESPAGE_FINISHHEADER_TEXT "アンインストールが完了しました"
!define MUI_INSTFILESPAGE_FINISHHEADER_SUBTEXT "${PRODUCT_NAME}を削除しました。お気に入りのショートカットは残っています。"
!define MUI_INSTFILESPAGE_ABORTHEADER_TEXT "アンインストールを中止しました"
; Only a package that stays registered stops it, and then nothing it needs is taken away.
!define MUI_INSTFILESPAGE_ABORTHEADER_SUBTEXT "パッケージが使うプログラムのファイルは残っています。"
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_LANGUAGE "Japanese"

; After the uninstaller has ended, how long the clean-up goes on trying to remove its file (the
; system may hold it a moment longer): 50 tries, 100 ms apart.
!define CLEANUP_TRIES 50
; How long the clean-up waits for the uninstaller to end; a build may give a shorter wait.
!ifndef CLEANUP_WAIT_MS
    !define CLEANUP_WAIT_MS 60000
!endif
; The clean-up copy, beside the uninstaller: this name and the uninstaller's process id.
!define CLEANUP_PREFIX "mirel-uninstall-cleanup-"

; Where this Windows lists the installed programs.
Var AppsList

Function .onInit
    !insertmacro PluginsFolderForAdministratorsOnly
    !insertmacro CarryTheSetupPlugin
    !insertmacro WhereTheInstalledProgramsAre
    ; Our files are where the setup put them, whatever /D= says.
    StrCpy $INSTDIR "$WINDIR"
    ${GetParameters} $0
    ClearErrors
    ${GetOptions} $0 "/CLEANUP=" $1
    ${IfNot} ${Errors}
        Call RemoveTheUninstaller
        SetErrorLevel 0
        Quit
    ${EndIf}
    MessageBox MB_YESNO|MB_ICONQUESTION "${PRODUCT_NAME}を削除しますか？$\r$\nお気に入りのショートカットは残ります。" /SD IDYES IDYES +3
        SetErrorLevel 1
        Quit
FunctionEnd

Section "-Remove"
    ; A package that stays registered needs its folder, and this uninstaller to take it away
    ; later: then nothing is removed, and the exit code says so.
    StrCpy $R3 ""
    !insertmacro UnregisterFirstMenu
    StrCpy $R2 $R3
    ${If} $0 != ${REGISTRAR_DONE}
        DetailPrint "${NEW_MENU}のパッケージを削除できませんでした (MirelRegister.exe の終了コード $0)。"
        ${If} $0 == ${REGISTRAR_PARTLY_REMOVED}
            ; Deprovisioned: no account gets it any more at its sign-in, but one that has it keeps it.
            StrCpy $1 "${NEW_MENU}のパッケージは、これからサインインするアカウントには登録されなくなりましたが、登録済みのアカウントからは削除できませんでした。"
        ${Else}
            StrCpy $1 "${NEW_MENU}のパッケージを削除できませんでした。"
        ${EndIf}
        MessageBox MB_OK|MB_ICONSTOP "$1$\r$\nプログラムのファイルと右クリック メニューは、パッケージのためにそのまま残しています。Windows を再起動してから、もう一度アンインストールしてください。" /SD IDOK
        SetErrorLevel 2
        Abort
    ${EndIf}
    ; A file that a program holds is set aside and goes at the next restart, and the exit code says
    ; a restart is due; a setup run before it installs under the names that are free again.
    !insertmacro RemoveOrSetAside "$INSTDIR\mirel.exe" "$INSTDIR"
    StrCpy $R2 "$R2$R3"
    DetailPrint "削除: $INSTDIR\mirel.exe"
    !insertmacro RemoveOrSetAside "$INSTDIR\Vb5stkit.dll" "$INSTDIR"
    StrCpy $R2 "$R2$R3"
    DetailPrint "削除: $INSTDIR\Vb5stkit.dll"
    DetailPrint "削除: 右クリック メニューの「${VERB_SHOWN}」"
    DeleteRegKey HKLM "${MACHINE_CLASSES}\${VERB_KEY}"
    ; This account's own copy, which earlier setups wrote, without following a registry link (a
    ; deletion through HKCU or the merged HKCR would follow one that the account planted).
    !insertmacro RemoveTheAccountsVerb
    DetailPrint "削除: ナビゲーション ウィンドウの「${FOLDER_NAME}」"
    !insertmacro RemoveTheFolder
    DetailPrint "削除: $AppsList の「${PRODUCT_NAME}」"
    DeleteRegKey HKLM "${UNINSTALL_KEY}"
    DetailPrint "削除: $INSTDIR\${UNINSTALLER} (このプログラムの終了後)"
    ${If} $R2 != ""
        DetailPrint "使用中のファイルは、次に Windows を再起動したときに削除されます。"
        SetErrorLevel ${EXIT_RESTART_NEEDED}
    ${EndIf}

    ; What this starts runs in the system folder, never in the caller's.
    SetDetailsPrint none
    SetOutPath "$SYSDIR"
    ${If} "$EXEPATH" == "$WINDIR\${UNINSTALLER}"
        ; The installed uninstaller, in the Windows directory where only administrators may write,
        ; hands its own file to a copy of itself. The copy learns this process by its id and its
        ; start time, so that a process that later gets the same id is not taken for it; its name
        ; is this run's own.
        System::Call 'kernel32::GetCurrentProcessId() i .r0'
        System::Call 'kernel32::GetProcessTimes(p -1, *l .r1, *l .r2, *l .r3, *l .r4) i'
        StrCpy $R6 "$INSTDIR\${CLEANUP_PREFIX}$0.exe"
        Delete $R6
        CopyFiles /SILENT "$EXEPATH" $R6
        Exec '"$R6" /S /CLEANUP=$0:$1'
    ${Else}
        ; Run from anywhere else (a copy in a downloads folder, which another user may write): it
        ; copies and starts nothing, and takes the installed uninstaller away itself.
        !insertmacro RemoveOrSetAside "$WINDIR\${UNINSTALLER}" "$WINDIR"
    ${EndIf}
    SetDetailsPrint lastused
SectionEnd

; The clean-up copy (/CLEANUP=<the uninstaller's process id>:<its start time>): waits, a bounded
; time, for that process to end, then removes the uninstaller's file, for as long as the
; product's installed-programs entry stays gone (read again before each try: a setup may have
; installed it again meanwhile, and its uninstaller stays); then marks its own copy, never the
; installed uninstaller, for removal at the next restart.
Function RemoveTheUninstaller
    ${WordFind} "$1" ":" "+1" $2
    ${WordFind} "$1" ":" "+2" $3
    ; SYNCHRONIZE and PROCESS_QUERY_INFORMATION: enough to learn its start time and wait for it.
    System::Call 'kernel32::OpenProcess(i 0x00100400, i 0, i r2) p .r4'
    ${If} $4 P<> 0
        System::Call 'kernel32::GetProcessTimes(p r4, *l .r5, *l .r6, *l .r7, *l .r8) i .r9'
        ${If} $9 != 0
        ${AndIf} $5 == $3
            System::Call 'kernel32::WaitForSingleObject(p r4, i ${CLEANUP_WAIT_MS}) i'
        ${EndIf}
        System::Call 'kernel32::CloseHandle(p r4)'
    ${EndIf}
    ${For} $6 1 ${CLEANUP_TRIES}
        ClearErrors
        ReadRegStr $7 HKLM "${UNINSTALL_KEY}" "DisplayName"
        ${IfNot} ${Errors}
            ${ExitFor}
        ${EndIf}
        Delete "$WINDIR\${UNINSTALLER}"
        ${IfNot} ${FileExists} "$WINDIR\${UNINSTALLER}"
            ${ExitFor}
        ${EndIf}
        Sleep 100
    ${Next}
    ; Still held: set aside, to go at the next restart, if the product is still not installed (a
    ; setup that installs it again meanwhile has its own uninstaller under the name).
    ClearErrors
    ReadRegStr $7 HKLM "${UNINSTALL_KEY}" "DisplayName"
    ${If} ${Errors}
        !insertmacro RemoveOrSetAside "$WINDIR\${UNINSTALLER}" "$WINDIR"
    ${EndIf}
    ${If} "$EXEPATH" != "$WINDIR\${UNINSTALLER}"
        !insertmacro RemoveAtRestart "$EXEPATH"
    ${EndIf}
FunctionEnd
