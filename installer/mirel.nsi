; The setup program: puts mirel.exe and Vb5stkit.dll into the Windows directory, writes the
; folder verb itself, exactly as mirel.exe writes it on this machine, and registers an
; uninstaller; on Windows Vista and later it can also give Explorer's navigation pane the folder
; 「エクスプローラお気に入り」, which shows each user's own Favorites. It runs no program of ours, so
; no box of the program's can stall a silent setup. Everything it writes is the machine's.
; A setup that cannot finish says so and takes back what it put in place.
; makensis -DDIST=<folder with the built files> -DPRODUCT=<product.nsh> -DUNINSTALLER_EXE=<uninstaller>
;          -DOUTFILE=<setup.exe> mirel.nsi
; where product.nsh is what tools/product.py --nsis writes from res/version.h.
Unicode true
SetCompressor /SOLID lzma

!include "${PRODUCT}"

!include "common.nsh"

!include "MUI2.nsh"
!include "WinVer.nsh"
!include "FileFunc.nsh"
!include "Sections.nsh"
!include "WordFunc.nsh"

Name "${PRODUCT_NAME} ${PRODUCT_VERSION}"
OutFile "${OUTFILE}"
InstallDir "$WINDIR"
RequestExecutionLevel admin
ShowInstDetails show

!insertmacro VersionInfo "${PRODUCT_NAME} セットアップ"

!define MUI_ICON "..\res\mirel.ico"
!define MUI_WELCOMEPAGE_TEXT "フォルダーの右クリックメニューに「お気に入りに追加」を加えます。$\r$\n$\r$\nmirel.exe と Vb5stkit.dll を Windows ディレクトリにコピーします。"
!define MUI_COMPONENTSPAGE_NODESC
!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_LANGUAGE "Japanese"

; Copies one file into $OUTDIR under NAME, or fails the setup, which then takes back what it
; copied: the file is passed over without a question (SetOverwrite try), so that NSIS itself does
; not end the setup (as it does on a failed copy, silent or asked) before that clean-up has run.
!macro CopyOrFail SOURCE NAME WHY
    SetOverwrite try
    StrCpy $1 "${WHY}"
    ClearErrors
    File "/oname=${NAME}" "${SOURCE}"
    IfErrors 0 +2
        Call SetupFailed
    SetOverwrite on
!macroend

Section "!お気に入りに追加 (右クリックメニュー)" SectionProgram
    SectionIn RO
    SetOutPath "$INSTDIR"
    !insertmacro CopyOrFail "${DIST}\mirel.exe" "mirel.exe" "ファイルを Windows ディレクトリにコピーできませんでした。"
    !insertmacro CopyOrFail "${DIST}\Vb5stkit.dll" "Vb5stkit.dll" "ファイルを Windows ディレクトリにコピーできませんでした。"

    ; The verb's two values, byte for byte what mirel.exe writes: the caption, and the Windows
    ; directory, then \mirel.exe and %1.
    DetailPrint "フォルダーの右クリックメニューを登録しています..."
    ClearErrors
    WriteRegStr HKLM "${MACHINE_CLASSES}\${VERB_KEY}" "" "${VERB_CAPTION}"
    WriteRegStr HKLM "${MACHINE_CLASSES}\${VERB_KEY}\command" "" "$WINDIR\mirel.exe %1"
    StrCpy $1 "右クリックメニューを登録できませんでした。"
    IfErrors 0 +2
        Call SetupFailed

    ; The uninstaller is a program of its own (uninstall.nsi), not NSIS's built-in one, which
    ; hands over to a copy of itself and ends at once: a script that runs it gets its exit code
    ; only when the removal is done.
    !insertmacro CopyOrFail "${UNINSTALLER_EXE}" "${UNINSTALLER}" "アンインストーラーを Windows ディレクトリにコピーできませんでした。"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT_NAME}"
    ; The version as the installed-programs list shows it for the packages too (a.b.(c*256+d)).
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${MSI_VERSION}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "MirelVersion" "${VERSION_DOTTED}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\mirel.exe,0"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\${UNINSTALLER}"'
    WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\${UNINSTALLER}" /S'
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

; Windows 95 to XP have no delegate folder (the entry would be a broken icon), and their
; Favorites menu lists the links already: there the section writes nothing.
Section "ナビゲーション ウィンドウの「${FOLDER_NAME}」" SectionFolder
    ${IfNot} ${AtLeastWinVista}
        DetailPrint "このバージョンの Windows ではお気に入りメニューに表示されます。"
        Return
    ${EndIf}
    !insertmacro ExplorersRegistryView
    WriteRegStr HKLM "${FOLDER_CLASS_KEY}" "" "${FOLDER_NAME}"
    WriteRegDWORD HKLM "${FOLDER_CLASS_KEY}" "System.IsPinnedToNameSpaceTree" 1
    WriteRegDWORD HKLM "${FOLDER_CLASS_KEY}" "SortOrderIndex" 0x42
    WriteRegStr HKLM "${FOLDER_CLASS_KEY}\DefaultIcon" "" "$INSTDIR\mirel.exe,0"
    WriteRegExpandStr HKLM "${FOLDER_CLASS_KEY}\InProcServer32" "" "%SystemRoot%\system32\shell32.dll"
    WriteRegStr HKLM "${FOLDER_CLASS_KEY}\Instance" "CLSID" "${DELEGATE_FOLDER}"
    WriteRegDWORD HKLM "${FOLDER_CLASS_KEY}\Instance\InitPropertyBag" "Attributes" 0x11
    WriteRegStr HKLM "${FOLDER_CLASS_KEY}\Instance\InitPropertyBag" "TargetKnownFolder" "${FOLDERID_FAVORITES}"
    WriteRegDWORD HKLM "${FOLDER_CLASS_KEY}\ShellFolder" "FolderValueFlags" 0x28
    WriteRegDWORD HKLM "${FOLDER_CLASS_KEY}\ShellFolder" "Attributes" 0xF080004D
    WriteRegStr HKLM "${NAMESPACE_KEY}" "" "${FOLDER_NAME}"
    WriteRegDWORD HKLM "${HIDDEN_ON_DESKTOP_KEY}" "${FOLDER_CLSID}" 1
    SetRegView default
SectionEnd

!ifdef MENU_PACKAGE
; Puts one file into the menu folder. A file that cannot be written over (the handler, while
; Explorer's COM surrogate has it loaded) is renamed aside, a name of its own in the same folder,
; removed at the next restart, and the new one takes its place: the working first menu is kept.
!macro PutInMenuFolder SOURCE NAME
    ${If} ${FileExists} "${MENU_FOLDER}\${NAME}"
        ClearErrors
        Delete "${MENU_FOLDER}\${NAME}"
        ${If} ${Errors}
            GetTempFileName $R8 "${MENU_FOLDER}"
            Delete $R8
            ClearErrors
            Rename "${MENU_FOLDER}\${NAME}" $R8
            ${IfNot} ${Errors}
                Delete /REBOOTOK $R8
            ${EndIf}
        ${EndIf}
    ${EndIf}
    ClearErrors
    File "/oname=${NAME}" "${SOURCE}"
    ${If} ${Errors}
        StrCpy $R7 "${NAME}"
    ${EndIf}
!macroend

; Windows 11's first menu, from the signed sparse package (a signed build only: Windows registers
; no unsigned package). Where registration fails, the setup goes on with the classic verb alone
; and says why in its details.
Section "Windows 11 の最初のメニューの「お気に入りに追加」" SectionMenu
    Call FirstMenuApplies
    ${If} $0 != "yes"
        Return
    ${EndIf}
    DetailPrint "Windows 11 の最初のメニューに登録しています..."
    SetOutPath "${MENU_FOLDER}"
    SetOverwrite try
    StrCpy $R7 ""
    !insertmacro PutInMenuFolder "${DIST}\${MENU_DLL}" "${MENU_DLL}"
    !insertmacro PutInMenuFolder "${DIST}\mirel.exe" "mirel.exe"
    !insertmacro PutInMenuFolder "${MENU_ASSETS}\StoreLogo.png" "StoreLogo.png"
    !insertmacro PutInMenuFolder "${MENU_ASSETS}\Square150x150Logo.png" "Square150x150Logo.png"
    !insertmacro PutInMenuFolder "${MENU_ASSETS}\Square44x44Logo.png" "Square44x44Logo.png"
    !insertmacro PutInMenuFolder "${MENU_PACKAGE}" "${MENU_PACKAGE_FILE}"
    !insertmacro PutInMenuFolder "first-menu.ps1" "${MENU_SCRIPT}"
    SetOverwrite on
    SetOutPath "$INSTDIR"
    ${If} $R7 != ""
        ; A registration already in place keeps the files it had: nothing of it is taken away.
        ReadRegStr $R9 HKLM "${UNINSTALL_KEY}" "${MENU_FAMILY_VALUE}"
        ${If} $R9 != ""
            DetailPrint "Windows 11 の最初のメニューの $R7 を置き換えられませんでした。これまでの登録をそのまま使います。"
            Return
        ${EndIf}
        StrCpy $0 "$R7 をコピーできませんでした"
        Call FirstMenuFailed
        Return
    ${EndIf}
    ; The script takes an earlier registration away first (so exactly one stays), registers the
    ; package for every account and hides the classic verb; refused, it takes back what it did.
    !insertmacro FirstMenuScript Register "${MENU_FAMILY}"
    ${If} $0 == 0
        WriteRegStr HKLM "${UNINSTALL_KEY}" "${MENU_FAMILY_VALUE}" "${MENU_FAMILY}"
        !insertmacro FirstMenuScript RegisterForUser "${MENU_FAMILY}"
        ${If} $0 != 0
            DetailPrint "このユーザーには、次のサインインのときに表示されます (PowerShell の終了コード $0)。"
        ${EndIf}
        Return
    ${EndIf}
    StrCpy $0 "PowerShell の終了コード $0"
    Call FirstMenuFailed
SectionEnd

; The first menu takes packaged commands on x64 Windows 11 (build 22000 and later) only; on ARM64
; a 64-bit x64 handler does not load. $0 is "yes" where it applies.
Function FirstMenuApplies
    StrCpy $0 "no"
    ${If} ${IsNativeAMD64}
        SetRegView 64
        ReadRegStr $1 HKLM "Software\Microsoft\Windows NT\CurrentVersion" "CurrentBuildNumber"
        SetRegView default
        ${If} $1 >= ${FIRST_MENU_BUILD}
            StrCpy $0 "yes"
        ${EndIf}
    ${EndIf}
FunctionEnd

; Registration failed ($0 says how): the script took back what it did, the folder goes, and the
; classic verb shows the command.
Function FirstMenuFailed
    DetailPrint "Windows 11 の最初のメニューに登録できませんでした ($0)。「お気に入りに追加」は「その他のオプションを確認」に表示されます。"
    !insertmacro ForgetTheFirstMenu
FunctionEnd
!endif

; A setup that does not register the first menu (left out, or an unsigned build) takes away the
; registration that an earlier installation made.
Section "-LeaveTheFirstMenuOut"
!ifdef MENU_PACKAGE
    ${If} ${SectionIsSelected} ${SectionMenu}
        Return
    ${EndIf}
!endif
    !insertmacro RemoveTheFirstMenu
    ${If} $0 != 0
        DetailPrint "Windows 11 の最初のメニューのパッケージを削除できませんでした (PowerShell の終了コード $0)。"
    ${EndIf}
SectionEnd

; A setup told to leave the folder out (/NONAVIGATIONPANE, or the component unticked) takes away
; the one that an earlier installation put there.
Section "-LeaveTheFolderOut"
    ${IfNot} ${SectionIsSelected} ${SectionFolder}
        !insertmacro RemoveTheFolder
    ${EndIf}
SectionEnd

; Refuses, with its reason, to install while the Windows Installer package of this product is
; installed (found by its upgrade code), and to install over a newer version of this setup's
; own. Exit code 2; a silent setup shows no box.
!macro RefuseWith TEXT
    MessageBox MB_OK|MB_ICONSTOP "${TEXT}" /SD IDOK
    SetErrorLevel 2
    Quit
!macroend

; /NONAVIGATIONPANE leaves the navigation pane's folder out, for a silent setup too.
Function .onInit
    System::Call 'msi::MsiEnumRelatedProductsW(w "${UPGRADE_CODE}", i 0, i 0, w .r2) i .r3'
    ${If} $3 == 0
        !insertmacro RefuseWith "${PRODUCT_NAME} は Windows Installer パッケージ (mirel.msi) でインストールされています。$\r$\n「アプリ」(プログラムの追加と削除) から、または msiexec /x mirel.msi で削除してから、もう一度実行してください。"
    ${EndIf}
    ReadRegStr $4 HKLM "${UNINSTALL_KEY}" "MirelVersion"
    ${If} $4 != ""
        ${VersionCompare} $4 "${VERSION_DOTTED}" $5
        ${If} $5 == 1
            !insertmacro RefuseWith "${DOWNGRADE_MESSAGE}"
        ${EndIf}
    ${EndIf}

    ${GetParameters} $0
    ClearErrors
    ${GetOptions} $0 "/NONAVIGATIONPANE" $1
    IfErrors keep_folder
        !insertmacro UnselectSection ${SectionFolder}
    keep_folder:
!ifdef MENU_PACKAGE
    ; /NOFIRSTMENU leaves the first menu out; where it does not apply it is neither offered nor done.
    ClearErrors
    ${GetOptions} $0 "/NOFIRSTMENU" $1
    ${IfNot} ${Errors}
        !insertmacro UnselectSection ${SectionMenu}
    ${EndIf}
    Call FirstMenuApplies
    ${If} $0 != "yes"
        !insertmacro UnselectSection ${SectionMenu}
        SectionSetText ${SectionMenu} ""
    ${EndIf}
!endif
FunctionEnd

; Tells why ($1), takes back the two files and whatever of the verb was written, and ends with
; exit code 2. A silent setup shows no box.
Function SetupFailed
    MessageBox MB_OK|MB_ICONSTOP "$1$\r$\nセットアップを中止し、コピーしたファイルを削除しました。" /SD IDOK
    Delete "$INSTDIR\mirel.exe"
    Delete "$INSTDIR\Vb5stkit.dll"
    Delete "$INSTDIR\${UNINSTALLER}"
    DeleteRegKey HKLM "${MACHINE_CLASSES}\${VERB_KEY}"
    SetErrorLevel 2
    Abort "$1"
FunctionEnd
