; The setup program: puts mirel.exe and Vb5stkit.dll into the Windows directory, runs the
; program once so that it writes its own folder verb, and registers an uninstaller. The verb
; it writes is the machine's, under HKLM\Software\Classes; every account uses it as it is.
; A setup that cannot finish says so and takes back what it put in place.
; makensis -DDIST=<folder with the built files> -DOUTFILE=<setup.exe> mirel.nsi
Unicode true
SetCompressor /SOLID lzma

!searchparse /file "..\res\version.h" '#define MIREL_PRODUCT_NAME "' PRODUCT_NAME '"'
!searchparse /file "..\res\version.h" '#define MIREL_VERSION_TEXT "' PRODUCT_VERSION '"'
!searchparse /file "..\res\version.h" '#define MIREL_COMPANY_NAME "' PUBLISHER '"'

!define VERB_KEY "Directory\shell\Tovesk"
!define USER_CLASSES "Software\Classes"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Mirel"
!define UNINSTALLER "mirel-uninstall.exe"

!include "MUI2.nsh"

Name "${PRODUCT_NAME} ${PRODUCT_VERSION}"
OutFile "${OUTFILE}"
InstallDir "$WINDIR"
RequestExecutionLevel admin
ShowInstDetails show
ShowUninstDetails show

VIProductVersion "0.0.0.1"
VIAddVersionKey /LANG=1041 "ProductName" "${PRODUCT_NAME}"
VIAddVersionKey /LANG=1041 "ProductVersion" "${PRODUCT_VERSION}"
VIAddVersionKey /LANG=1041 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=1041 "FileDescription" "${PRODUCT_NAME} セットアップ"
VIAddVersionKey /LANG=1041 "FileVersion" "${PRODUCT_VERSION}"
VIAddVersionKey /LANG=1041 "LegalCopyright" "${PUBLISHER}"

!define MUI_ICON "..\res\mirel.ico"
!define MUI_UNICON "..\res\mirel.ico"
!define MUI_WELCOMEPAGE_TEXT "フォルダーの右クリックメニューに「お気に入りに追加」を加えます。$\r$\n$\r$\nmirel.exe と Vb5stkit.dll を Windows ディレクトリにコピーします。"
!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "Japanese"

Section "Mirel"
    SetOutPath "$INSTDIR"
    ; A file that cannot be written fails the setup; it is never skipped.
    AllowSkipFiles off
    ClearErrors
    File "${DIST}\mirel.exe"
    File "${DIST}\Vb5stkit.dll"
    StrCpy $1 "ファイルを Windows ディレクトリにコピーできませんでした。"
    IfErrors 0 +2
        Call SetupFailed

    ; The program writes its verb itself, exactly as a first run by hand would. A program that
    ; could not be started leaves the error flag set and no exit code at all.
    DetailPrint "フォルダーの右クリックメニューを登録しています..."
    StrCpy $0 ""
    ClearErrors
    ExecWait '"$INSTDIR\mirel.exe"' $0
    StrCpy $1 "mirel.exe を起動できませんでした。"
    IfErrors verb_failed
    StrCmp $0 "" verb_failed
    StrCpy $1 "右クリックメニューを登録できませんでした (終了コード $0)。"
    IntCmp $0 0 verb_written verb_failed verb_failed
    verb_failed:
        Call SetupFailed
    verb_written:

    WriteUninstaller "$INSTDIR\${UNINSTALLER}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT_NAME}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${PRODUCT_VERSION}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\mirel.exe,0"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\${UNINSTALLER}"'
    WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\${UNINSTALLER}" /S'
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

; Tells why ($1), takes back the two files and whatever of the verb the program wrote, and
; ends with exit code 2.
Function SetupFailed
    MessageBox MB_OK|MB_ICONSTOP "$1$\r$\nセットアップを中止し、コピーしたファイルを削除しました。" /SD IDOK
    Delete "$INSTDIR\mirel.exe"
    Delete "$INSTDIR\Vb5stkit.dll"
    DeleteRegKey HKLM "${USER_CLASSES}\${VERB_KEY}"
    SetErrorLevel 2
    Abort "$1"
FunctionEnd

; Removes our two files and our verb, and nothing else: the links in Favorites are the user's.
; An earlier setup also copied the verb into the installing user's own classes: that copy goes
; too, for the user who uninstalls.
Section "Uninstall"
    Delete "$INSTDIR\mirel.exe"
    Delete "$INSTDIR\Vb5stkit.dll"
    DeleteRegKey HKCU "${USER_CLASSES}\${VERB_KEY}"
    DeleteRegKey HKLM "${USER_CLASSES}\${VERB_KEY}"
    DeleteRegKey HKCR "${VERB_KEY}"
    DeleteRegKey HKLM "${UNINSTALL_KEY}"
    Delete "$INSTDIR\${UNINSTALLER}"
SectionEnd
