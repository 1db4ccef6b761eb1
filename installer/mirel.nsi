; The setup program: puts mirel.exe and Vb5stkit.dll into the Windows directory, runs the
; program once so that it writes its own folder verb, and registers an uninstaller.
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
    File "${DIST}\mirel.exe"
    File "${DIST}\Vb5stkit.dll"

    ; The program writes its verb itself, exactly as a first run by hand would.
    DetailPrint "フォルダーの右クリックメニューを登録しています..."
    ExecWait '"$INSTDIR\mirel.exe"' $0
    IntCmp $0 0 verb_written
        MessageBox MB_OK|MB_ICONSTOP "右クリックメニューを登録できませんでした (終了コード $0)。" /SD IDOK
        SetErrorLevel 2
        Abort "右クリックメニューを登録できませんでした。"
    verb_written:

    ; Explorer runs the verb without administrator rights, and Windows sends its writes through
    ; HKEY_CLASSES_ROOT to the user's own classes once the key exists there: copy the values the
    ; program wrote, so that later runs can write them again.
    ReadRegStr $1 HKCR "${VERB_KEY}" ""
    ReadRegStr $2 HKCR "${VERB_KEY}\command" ""
    WriteRegStr HKCU "${USER_CLASSES}\${VERB_KEY}" "" "$1"
    WriteRegStr HKCU "${USER_CLASSES}\${VERB_KEY}\command" "" "$2"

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

; Removes our two files and our verb, and nothing else: the links in Favorites are the user's.
Section "Uninstall"
    Delete "$INSTDIR\mirel.exe"
    Delete "$INSTDIR\Vb5stkit.dll"
    DeleteRegKey HKCU "${USER_CLASSES}\${VERB_KEY}"
    DeleteRegKey HKLM "${USER_CLASSES}\${VERB_KEY}"
    DeleteRegKey HKCR "${VERB_KEY}"
    DeleteRegKey HKLM "${UNINSTALL_KEY}"
    Delete "$INSTDIR\${UNINSTALLER}"
SectionEnd
