; The uninstaller that the setup program puts beside the program, as mirel-uninstall.exe: removes
; our two files, our verb and our navigation-pane folder, and nothing else (the links in
; Favorites are the user's). An earlier setup also copied the verb into the installing user's own
; classes: that copy goes too, for the user who uninstalls.
; It is an ordinary program, not NSIS's built-in uninstaller (which starts a copy of itself from
; the temporary folder and ends at once), so whoever runs it gets its exit code when the removal is
; done: 0 removed, 1 not confirmed, 2 Windows 11's first-menu package could not be taken away
; (then nothing is removed). Only its own file outlives it, by a moment: a running program
; cannot remove itself, so a copy of it started from the temporary folder (/CLEANUP) removes it
; once this one has ended.
; makensis -DPRODUCT=<product.nsh> -DOUTFILE=<mirel-uninstall.exe> [-DSIGN=<sign.sh>] uninstall.nsi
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

Name "${PRODUCT_NAME} ${PRODUCT_VERSION}"
Caption "${PRODUCT_NAME} のアンインストール"
OutFile "${OUTFILE}"
InstallDir "$WINDIR"
RequestExecutionLevel admin
ShowInstDetails show
!insertmacro VersionInfo "${PRODUCT_NAME} アンインストーラー"

!define MUI_ICON "..\res\mirel.ico"
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_LANGUAGE "Japanese"

; After the uninstaller has ended, how long the clean-up goes on trying to remove its file (the
; system may hold it a moment longer): 50 tries, 100 ms apart.
!define CLEANUP_TRIES 50

Function .onInit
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
    MessageBox MB_YESNO|MB_ICONQUESTION "${PRODUCT_NAME} を削除しますか？$\r$\nお気に入りのショートカットは残ります。" /SD IDYES IDYES +3
        SetErrorLevel 1
        Quit
FunctionEnd

Section "-Remove"
    ; A package that stays registered needs its folder, and this uninstaller to take it away
    ; later: then nothing is removed, and the exit code says so.
    !insertmacro RemoveTheFirstMenu
    ${If} $0 != 0
        DetailPrint "Windows 11 の最初のメニューのパッケージを削除できませんでした (PowerShell の終了コード $0)。"
        MessageBox MB_OK|MB_ICONSTOP "Windows 11 の最初のメニューのパッケージを削除できませんでした。$\r$\n何も削除していません。Windows を再起動してから、もう一度削除してください。" /SD IDOK
        SetErrorLevel 2
        Abort
    ${EndIf}
    Delete "$INSTDIR\mirel.exe"
    Delete "$INSTDIR\Vb5stkit.dll"
    DeleteRegKey HKCU "${MACHINE_CLASSES}\${VERB_KEY}"
    DeleteRegKey HKLM "${MACHINE_CLASSES}\${VERB_KEY}"
    DeleteRegKey HKCR "${VERB_KEY}"
    !insertmacro RemoveTheFolder
    DeleteRegKey HKLM "${UNINSTALL_KEY}"

    InitPluginsDir
    CopyFiles /SILENT "$EXEPATH" "$PLUGINSDIR\${UNINSTALLER}"
    System::Call 'kernel32::GetCurrentProcessId() i .r0'
    Exec '"$PLUGINSDIR\${UNINSTALLER}" /S /CLEANUP=$0'
SectionEnd

; The clean-up copy (/CLEANUP=<the uninstaller's process id>): waits for the uninstaller to end
; and then removes its file, but only when the product's installed-programs entry is gone (so a
; stray /CLEANUP never takes away an installed uninstaller); then marks its own copy, never the
; installed one, for removal.
Function RemoveTheUninstaller
    ; SYNCHRONIZE: enough to wait for it.
    System::Call 'kernel32::OpenProcess(i 0x00100000, i 0, i r1) p .r4'
    ${If} $4 P<> 0
        System::Call 'kernel32::WaitForSingleObject(p r4, i -1) i'
        System::Call 'kernel32::CloseHandle(p r4)'
    ${EndIf}
    ReadRegStr $2 HKLM "${UNINSTALL_KEY}" "DisplayName"
    ${If} $2 == ""
        ${For} $3 1 ${CLEANUP_TRIES}
            Delete "$WINDIR\${UNINSTALLER}"
            ${IfNot} ${FileExists} "$WINDIR\${UNINSTALLER}"
                ${ExitFor}
            ${EndIf}
            Sleep 100
        ${Next}
    ${EndIf}
    ${If} "$EXEPATH" != "$WINDIR\${UNINSTALLER}"
        Delete /REBOOTOK "$EXEPATH"
        RMDir /REBOOTOK "$EXEDIR"
    ${EndIf}
FunctionEnd
