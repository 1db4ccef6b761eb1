; The setup program: puts mirel.exe and Vb5stkit.dll into the Windows directory, writes the
; folder verb itself, exactly as mirel.exe writes it on this machine, and registers an
; uninstaller; on Windows Vista and later it can also give Explorer's navigation pane the folder
; 「エクスプローラお気に入り」, which shows each user's own Favorites. It runs no program of ours, so
; no box of the program's can stall a silent setup. Everything it writes is the machine's.
; A setup that cannot finish says so and takes back what it put in place.
; makensis -DDIST=<folder with the built files> -DPRODUCT=<product.nsh> -DUNINSTALLER_EXE=<uninstaller>
;          -DMENU_REGISTRAR_EXE=<MirelRegister.exe> -DSETUP_PLUGIN=<MirelSetup.dll> -DOUTFILE=<setup.exe> mirel.nsi
; and, for Windows 11's first menu (a signed build), -DMENU_PACKAGE=<mirel-menu.msix>
; -DMENU_ASSETS=<its logos' folder> -DMENU_FAMILY=<its family name> -DMENU_FULL_NAME=<its full name>.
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
!include "TextFunc.nsh"

Name "${PRODUCT_NAME} ${MSI_VERSION}"
OutFile "${OUTFILE}"
RequestExecutionLevel admin
; Sharp on a high-DPI screen, as the program is.
ManifestDPIAware true
ShowInstDetails show

!insertmacro VersionInfo "${PRODUCT_NAME} セットアップ"

!define MUI_ICON "..\res\mirel.ico"
; Cancelling asks first.
!define MUI_ABORTWARNING
; The toolkit's "インストール(&I)" is wider than its button in a Japanese font.
InstallButtonText "インストール"
; The title breaks before the toolkit's word, not inside it.
!define MUI_WELCOMEPAGE_TITLE "${PRODUCT_NAME}$\r$\nセットアップへようこそ"
!define MUI_WELCOMEPAGE_TEXT "${PRODUCT_NAME}は、エクスプローラーで右クリックしたフォルダーを、お気に入りに登録できるようにします。$\r$\n$\r$\n使い方: フォルダーを右クリックして「${VERB_SHOWN}」を選び、「はい」をクリックします。$\r$\n$\r$\n続けるには「次へ」をクリックしてください。"
!insertmacro MUI_PAGE_WELCOME
; The description under a list as wide as the page, where the components' names fit whole.
!define MUI_COMPONENTSPAGE_SMALLDESC
; The line above the list, in our words (the toolkit's has a doubled space).
!define MUI_COMPONENTSPAGE_TEXT_TOP "「本体と右クリック メニュー」は必ずインストールされます。ほかの構成要素は、チェックを外すとインストールされません。"
; A line under the title short enough to stay on one line.
!define MUI_PAGE_HEADER_SUBTEXT "インストールする構成要素を選んでください。"
!insertmacro MUI_PAGE_COMPONENTS
; The details stay for the user to read (a first menu that could not be registered says so there).
!define MUI_FINISHPAGE_NOAUTOCLOSE
!insertmacro MUI_PAGE_INSTFILES
; Where the finish page says the favourites are: where this installation shows them.
Var LinksShownIn
; Where the finish page says the command is: where this build and this run put it.
Var MenuShownIn
!define IN_THE_CLASSIC_MENU "右クリック メニューの「${VERB_SHOWN}」から使えます。"
!define UNDER_MORE_OPTIONS "右クリック メニューの「その他のオプションを確認」の中の「${VERB_SHOWN}」から使えます。"
; Where the first menu was registered: the one step that tells a user for whom it does not show why.
!define STATUS_LINE "表示されないときは、Win+R で $\"${MENU_FOLDER}\${MENU_REGISTRAR}$\" status を実行すると理由がわかります。"
; Explorer reads packaged context menus when it starts: another window of it is not enough.
!define IN_THE_NEW_MENU "エクスプローラーを再起動したあと (またはサインインし直したあと) から、新しい右クリック メニューの「${MENU_TITLE}」に表示されます。それまでは「その他のオプションを確認」の中の「${VERB_SHOWN}」から使えます。${STATUS_LINE}"
!define IN_THE_NEW_MENU_AT_SIGN_IN "次にサインインしたときから、新しい右クリック メニューの「${MENU_TITLE}」に表示されます。それまでは「その他のオプションを確認」の中の「${VERB_SHOWN}」から使えます。${STATUS_LINE}"
!define IN_THE_FAVORITES_MENU "お気に入りは、エクスプローラーの「お気に入り」メニューに表示されます。"
!define MUI_FINISHPAGE_TITLE "インストールが完了しました"
!define MUI_FINISHPAGE_TEXT "エクスプローラーでフォルダーを右クリックし、「${VERB_SHOWN}」を選ぶと、そのフォルダーがお気に入りに加わります。$\r$\n$\r$\nこのパソコンでは、$MenuShownIn$\r$\n$\r$\n$LinksShownIn"
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_LANGUAGE "Japanese"

; Our files go in whole or not at all, so that a setup that fails over a working installation
; leaves it working. Each file is first copied beside its place under a name of its own (the
; copy, not the installation, meets a full disk); then, file by file, the old one is renamed
; aside and the new one renamed into its place; a file that cannot be set aside (held open by a
; program) stops the setup, and SetupFailed puts every old file back. The set-aside copies go once
; everything is in place; one that a running program still has goes at the next restart, marked
; under its set-aside name alone, which is new for every run: any number of runs over held files
; succeed one after another, and none of them offers a restart.
!define NEW_SUFFIX ".mirel-new"

; What this run did to each file: "" nothing yet, "aside" the old one renamed aside, "replaced"
; the new one in place of an old one, "added" the new one where there was none.
Var FileDone0
Var FileDone1
Var FileDone2
; Where this run set each old file aside (a name of its own in the same folder).
Var FileAside0
Var FileAside1
Var FileAside2
; The verb's two values as this run found them, and whether it found each ("yes").
Var VerbCaptionFound
Var VerbCaptionBefore
Var VerbCommandFound
Var VerbCommandBefore
; "yes" when the setup found the product installed.
Var WasInstalled
; Where this Windows lists the installed programs.
Var AppsList

; Renames FROM to TO (same folder); $0 is 0 when it failed, and $1 then the system's error code.
!macro RenameFile FROM TO
    System::Call 'kernel32::MoveFileExW(w "${FROM}", w "${TO}", i 0) i .r0 ?e'
    Pop $1
!macroend

; The setup stops: $R0 names the file, $1 holds the system's error code.
Function FileFailed
    !insertmacro SystemErrorText
    DetailPrint "失敗: $INSTDIR\$R0 ($2)"
    ; What to do depends on what happened: a file in use, a full disk, or anything else.
    ${If} $1 == 32  ; ERROR_SHARING_VIOLATION
    ${OrIf} $1 == 33  ; ERROR_LOCK_VIOLATION
        StrCpy $3 "$R0 を使っているプログラムを閉じてから、もう一度セットアップを実行してください。"
    ${ElseIf} $1 == 112  ; ERROR_DISK_FULL
        StrCpy $3 "ディスクの空きを増やしてから、もう一度セットアップを実行してください。"
    ${Else}
        StrCpy $3 "上に示した原因を取り除いてから、もう一度セットアップを実行してください。"
    ${EndIf}
    StrCpy $1 "$R0 を $INSTDIR にコピーできませんでした。$\r$\n$2$\r$\n$\r$\n$3"
    Call SetupFailed
FunctionEnd

; A file ($R0) could not be made beside its place: the system's error for making it, in $1.
Function StagingFailed
    System::Call 'kernel32::CreateFileW(w "$INSTDIR\$R0${NEW_SUFFIX}", i 0x40000000, i 0, p 0, i 2, i 0x80, p 0) p .r2 ?e'
    Pop $1
    ${If} $2 != -1
        System::Call 'kernel32::CloseHandle(p r2)'
        Delete "$INSTDIR\$R0${NEW_SUFFIX}"
        StrCpy $1 82  ; ERROR_CANNOT_MAKE: made now, but not when the setup tried
    ${EndIf}
    Call FileFailed
FunctionEnd

; One file of the setup put beside its place, as NAME plus NEW_SUFFIX, straight from the setup:
; it passes through no folder that anyone but an administrator may write. A file that cannot be
; made there is not left to NSIS's box: the system's error for it is asked by making it again.
; A disk that fills while it is written ends the setup through .onInstFailed.
!macro StageFile SOURCE NAME
    StrCpy $R0 "${NAME}"
    Delete "$INSTDIR\${NAME}${NEW_SUFFIX}"
    SetDetailsPrint none
    SetOverwrite try
    ClearErrors
    File "/oname=$INSTDIR\${NAME}${NEW_SUFFIX}" "${SOURCE}"
    SetOverwrite on
    SetDetailsPrint lastused
    ${If} ${Errors}
        Call StagingFailed
    ${EndIf}
!macroend

; The staged copy of NAME renamed into its place, the old one (a file; never a folder) set aside
; as ASIDE.
!macro PlaceFile DONE ASIDE NAME
    StrCpy $R0 "${NAME}"
    ${If} ${FileExists} "$INSTDIR\${NAME}"
    ${AndIfNot} ${FileExists} "$INSTDIR\${NAME}\*.*"
        GetTempFileName ${ASIDE} "$INSTDIR"
        Delete ${ASIDE}
        !insertmacro RenameFile "$INSTDIR\${NAME}" ${ASIDE}
        ${If} $0 == 0
            Call FileFailed
        ${EndIf}
        StrCpy ${DONE} "aside"
    ${EndIf}
    !insertmacro RenameFile "$INSTDIR\${NAME}${NEW_SUFFIX}" "$INSTDIR\${NAME}"
    ${If} $0 == 0
        Call FileFailed
    ${EndIf}
    ${If} ${DONE} == "aside"
        StrCpy ${DONE} "replaced"
    ${Else}
        StrCpy ${DONE} "added"
    ${EndIf}
    DetailPrint "コピー: $INSTDIR\${NAME}"
!macroend

; What PlaceFile did to NAME undone: the old file back in its place, or the new one gone.
!macro TakeBackFile DONE ASIDE NAME
    ${If} ${DONE} == "replaced"
        Delete "$INSTDIR\${NAME}"
        Rename ${ASIDE} "$INSTDIR\${NAME}"
    ${ElseIf} ${DONE} == "aside"
        Rename ${ASIDE} "$INSTDIR\${NAME}"
    ${ElseIf} ${DONE} == "added"
        Delete "$INSTDIR\${NAME}"
    ${EndIf}
    Delete "$INSTDIR\${NAME}${NEW_SUFFIX}"
    StrCpy ${DONE} ""
!macroend

; The set-aside old file removed, now that the new one is in place (at the next restart, where a
; program still runs it).
!macro DropOldFile DONE ASIDE
    ${If} ${DONE} == "replaced"
        ClearErrors
        Delete ${ASIDE}
        ${If} ${Errors}
            !insertmacro RemoveAtRestart ${ASIDE}
        ${EndIf}
    ${EndIf}
!macroend

; One of the verb's values as it is before the setup writes it, and FOUND "yes" when it is there.
!macro ReadVerbValue VALUE FOUND SUBKEY
    StrCpy ${FOUND} ""
    ClearErrors
    ReadRegStr ${VALUE} HKLM "${MACHINE_CLASSES}\${VERB_KEY}${SUBKEY}" ""
    ${IfNot} ${Errors}
        StrCpy ${FOUND} "yes"
    ${EndIf}
!macroend

Section "!本体と右クリック メニュー（必須）" SectionProgram
    SectionIn RO
    !insertmacro QuietOutPath "$INSTDIR"
    ; What an uninstall could not even rename (a program held it, sharing nothing) waits for the
    ; next restart to go under its installed name: that mark is taken back, and no other, so that
    ; what this setup installs now survives the restart.
    System::Call '$PLUGINSDIR\MirelSetup.dll::TakeBackRemovals(w "${TAKEN_BACK_NAMES}") i .r0 ?u'
    ${If} $0 > 0
        DetailPrint "前回のアンインストールで再起動時に削除される予定だったファイル ($0 個) の削除を取り消しました。"
    ${EndIf}
    ; The verb as it was, for SetupFailed to put back.
    !insertmacro ReadVerbValue $VerbCaptionBefore $VerbCaptionFound ""
    !insertmacro ReadVerbValue $VerbCommandBefore $VerbCommandFound "\command"
    ; The uninstaller is a program of its own (uninstall.nsi), not NSIS's built-in one, which
    ; hands over to a copy of itself and ends at once: a script that runs it gets its exit code
    ; only when the removal is done.
    !insertmacro StageFile "${DIST}\mirel.exe" "mirel.exe"
    !insertmacro StageFile "${DIST}\Vb5stkit.dll" "Vb5stkit.dll"
    !insertmacro StageFile "${UNINSTALLER_EXE}" "${UNINSTALLER}"
    !insertmacro PlaceFile $FileDone0 $FileAside0 "mirel.exe"
    !insertmacro PlaceFile $FileDone1 $FileAside1 "Vb5stkit.dll"
    !insertmacro PlaceFile $FileDone2 $FileAside2 "${UNINSTALLER}"

    ; The verb's two values, byte for byte what mirel.exe writes: the caption, and the Windows
    ; directory, then \mirel.exe and %1.
    DetailPrint "フォルダーの右クリック メニューを登録しています..."
    ClearErrors
    WriteRegStr HKLM "${MACHINE_CLASSES}\${VERB_KEY}" "" "${VERB_CAPTION}"
    WriteRegStr HKLM "${MACHINE_CLASSES}\${VERB_KEY}\command" "" "$WINDIR\mirel.exe %1"
    ${If} ${Errors}
        DetailPrint "失敗: HKLM\${MACHINE_CLASSES}\${VERB_KEY}"
        StrCpy $1 "右クリック メニューを登録できませんでした。$\r$\n管理者としてもう一度セットアップを実行してください。"
        Call SetupFailed
    ${EndIf}
    ; Earlier versions hid the classic verb for the whole machine once the first menu was
    ; registered, though other accounts had no packaged command yet: it shows for everyone again.
    DeleteRegValue HKLM "${MACHINE_CLASSES}\${VERB_KEY}" "LegacyDisable"
    ; Earlier setups wrote the verb into the account's own classes too: that copy would keep the
    ; handler from hiding the classic verb, and the command would show twice. It goes as the
    ; uninstaller takes it (our values only, no registry link followed).
    !insertmacro RemoveTheAccountsVerb
    !insertmacro DropOldFile $FileDone0 $FileAside0
    !insertmacro DropOldFile $FileDone1 $FileAside1
    !insertmacro DropOldFile $FileDone2 $FileAside2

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
!ifdef HOMEPAGE
    ; Where the product's contact is, for the installed-programs list's links.
    WriteRegStr HKLM "${UNINSTALL_KEY}" "URLInfoAbout" "${HOMEPAGE}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "HelpLink" "${HOMEPAGE}"
!endif
SectionEnd

; Windows 95 to XP have no delegate folder (the entry would be a broken icon), and their
; Favorites menu lists the links already: there the section writes nothing.
Section "ナビゲーション ウィンドウに表示" SectionFolder
    ${IfNot} ${AtLeastWinVista}
        DetailPrint "このバージョンの Windows では、お気に入りはエクスプローラーの「お気に入り」メニューに表示されます。"
        StrCpy $LinksShownIn "${IN_THE_FAVORITES_MENU}"
        Return
    ${EndIf}
    StrCpy $LinksShownIn "お気に入りは、ナビゲーション ウィンドウの「${FOLDER_NAME}」に表示されます。"
    !insertmacro ExplorersRegistryView
    WriteRegStr HKLM "${FOLDER_CLASS_KEY}" "" "${FOLDER_NAME}"
    WriteRegDWORD HKLM "${FOLDER_CLASS_KEY}" "System.IsPinnedToNameSpaceTree" 1
    WriteRegDWORD HKLM "${FOLDER_CLASS_KEY}" "SortOrderIndex" ${FOLDER_SORT_ORDER}
    WriteRegStr HKLM "${FOLDER_CLASS_KEY}\DefaultIcon" "" "$INSTDIR\mirel.exe,0"
    WriteRegExpandStr HKLM "${FOLDER_CLASS_KEY}\InProcServer32" "" "%SystemRoot%\system32\shell32.dll"
    WriteRegStr HKLM "${FOLDER_CLASS_KEY}\Instance" "CLSID" "${DELEGATE_FOLDER}"
    WriteRegDWORD HKLM "${FOLDER_CLASS_KEY}\Instance\InitPropertyBag" "Attributes" ${FOLDER_BAG_ATTRIBUTES}
    WriteRegStr HKLM "${FOLDER_CLASS_KEY}\Instance\InitPropertyBag" "TargetKnownFolder" "${FOLDERID_FAVORITES}"
    WriteRegDWORD HKLM "${FOLDER_CLASS_KEY}\ShellFolder" "FolderValueFlags" ${FOLDER_VALUE_FLAGS}
    WriteRegDWORD HKLM "${FOLDER_CLASS_KEY}\ShellFolder" "Attributes" ${FOLDER_SHELL_ATTRIBUTES}
    WriteRegStr HKLM "${NAMESPACE_KEY}" "" "${FOLDER_NAME}"
    WriteRegDWORD HKLM "${HIDDEN_ON_DESKTOP_KEY}" "${FOLDER_CLSID}" 1
    SetRegView default
SectionEnd

!ifdef MENU_PACKAGE
; Puts one file into the menu folder. A file that cannot be written over (the handler, while
; Explorer's COM surrogate has it loaded) is renamed aside, a name of its own in the same folder,
; removed at the next restart under that name, and the new one takes its place: the working first
; menu is kept, and no restart is offered.
!macro PutInMenuFolder SOURCE NAME
    !insertmacro MakeRoomFor "${MENU_FOLDER}\${NAME}" "${MENU_FOLDER}"
    ClearErrors
    File "/oname=${NAME}" "${SOURCE}"
    ${If} ${Errors}
        StrCpy $R7 "${NAME}"
    ${EndIf}
!macroend

; Something of this run's package is on the machine: its names are recorded for whoever takes it
; away, the finish page says SHOWN, and the details DETAIL (where there is one).
!macro PackageOnTheMachine SHOWN DETAIL
    WriteRegStr HKLM "${UNINSTALL_KEY}" "${MENU_FAMILY_VALUE}" "${MENU_FAMILY}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "${MENU_FULL_NAME_VALUE}" "${MENU_FULL_NAME}"
    StrCpy $MenuShownIn "${SHOWN}"
    !if "${DETAIL}" != ""
        DetailPrint "${DETAIL}"
    !endif
!macroend

; Windows 11's first menu, from the signed sparse package (a signed build only: Windows registers
; no unsigned package). The registration only adds: the version already there is left as it is,
; a newer one is staged beside it, the family is provisioned only where it is not yet, nothing
; is removed first. Where it is refused, the setup goes on with the classic verb alone and says
; why in its details.
Section "${NEW_MENU}に表示" SectionMenu
    Call FirstMenuApplies
    ${If} $0 != "yes"
        Return
    ${EndIf}
    DetailPrint "${NEW_MENU}に登録しています..."
    !insertmacro QuietOutPath "${MENU_FOLDER}"
    SetOverwrite try
    StrCpy $R7 ""
    ; The handler that the machine's Explorer loads: ARM64 code on Windows 11 on ARM, whose
    ; surrogate loads no x64 code, else x64 (IsWow64Process2's native machine: this 32-bit
    ; process runs emulated there, and GetNativeSystemInfo would say x86).
    ${If} ${IsNativeARM64}
        !insertmacro PutInMenuFolder "${DIST}\${MENU_DLL_ARM64}" "${MENU_DLL}"
    ${Else}
        !insertmacro PutInMenuFolder "${DIST}\${MENU_DLL}" "${MENU_DLL}"
    ${EndIf}
    !insertmacro PutInMenuFolder "${DIST}\mirel.exe" "mirel.exe"
    !insertmacro PutInMenuFolder "${MENU_ASSETS}\${MENU_STORE_LOGO}" "${MENU_STORE_LOGO}"
    !insertmacro PutInMenuFolder "${MENU_ASSETS}\${MENU_LOGO_150}" "${MENU_LOGO_150}"
    !insertmacro PutInMenuFolder "${MENU_ASSETS}\${MENU_LOGO_44}" "${MENU_LOGO_44}"
    !insertmacro PutInMenuFolder "${MENU_PACKAGE}" "${MENU_PACKAGE_FILE}"
    !insertmacro PutInMenuFolder "${MENU_REGISTRAR_EXE}" "${MENU_REGISTRAR}"
    Delete "${MENU_FOLDER}\${OLD_MENU_SCRIPT}"
    SetOverwrite on
    !insertmacro QuietOutPath "$INSTDIR"
    ReadRegStr $R9 HKLM "${UNINSTALL_KEY}" "${MENU_FAMILY_VALUE}"
    ${If} $R7 != ""
        ; A registration already in place keeps the files it had: nothing of it is taken away.
        ${If} $R9 != ""
            DetailPrint "${NEW_MENU}の $R7 を置き換えられませんでした。これまでの登録をそのまま使います。"
            Return
        ${EndIf}
        StrCpy $0 "$R7 をコピーできませんでした"
        Call FirstMenuRefused
        Return
    ${EndIf}
    !insertmacro FirstMenuStep ${STEP_REGISTER} "${MENU_FAMILY}" "${MENU_FULL_NAME}"
    ; One row for each outcome: what the finish page says, and what the details add.
    ${If} $0 == ${REGISTRAR_DONE}
        !insertmacro PackageOnTheMachine "${IN_THE_NEW_MENU}" ""
    ${ElseIf} $0 == ${REGISTRAR_FOR_EVERY_ACCOUNT_ONLY}
        !insertmacro PackageOnTheMachine "${IN_THE_NEW_MENU_AT_SIGN_IN}" "このアカウントでは、次にサインインしたときから${NEW_MENU}に表示されます。"
    ${ElseIf} $0 == ${REGISTRAR_REFUSED_AND_LEFT}
        !insertmacro PackageOnTheMachine "${UNDER_MORE_OPTIONS}" "${NEW_MENU}に登録できず、途中までの登録も取り消せませんでした。「${VERB_SHOWN}」は「その他のオプションを確認」に表示されます。残ったパッケージはアンインストールのときに削除します。"
    ${ElseIf} $R9 != ""
        ; Refused, and nothing of this run is left: an earlier registration stays as it was.
        DetailPrint "${NEW_MENU}の登録を更新できませんでした (MirelRegister.exe の終了コード $0)。これまでの登録をそのまま使います。"
        StrCpy $MenuShownIn "${IN_THE_NEW_MENU}"
    ${Else}
        StrCpy $0 "MirelRegister.exe の終了コード $0"
        Call FirstMenuRefused
    ${EndIf}
SectionEnd

; The first menu takes packaged commands on 64-bit Windows 11 (build 22000 and later), x64 or
; ARM64, each with a handler of its own. $0 is "yes" where it applies.
Function FirstMenuApplies
    StrCpy $0 "no"
    ${If} ${IsNativeAMD64}
    ${OrIf} ${IsNativeARM64}
        Call WindowsBuild
        ${If} $1 >= ${FIRST_MENU_BUILD}
            StrCpy $0 "yes"
        ${EndIf}
    ${EndIf}
FunctionEnd

; Registration failed ($0 says how) and nothing of the package is on the machine: the folder goes,
; and the classic verb shows the command.
Function FirstMenuRefused
    DetailPrint "${NEW_MENU}に登録できませんでした ($0)。「${VERB_SHOWN}」は「その他のオプションを確認」に表示されます。"
    !insertmacro ClearFirstMenuLeftovers
FunctionEnd
!endif

; A setup that does not register the first menu (left out, or an unsigned build) takes away the
; registration that an earlier installation made.
Section "-FirstMenuLeftOut"
!ifdef MENU_PACKAGE
    ${If} ${SectionIsSelected} ${SectionMenu}
        Return
    ${EndIf}
!endif
    !insertmacro UnregisterFirstMenu
    ${If} $0 != ${REGISTRAR_DONE}
        DetailPrint "${NEW_MENU}のパッケージを削除できませんでした (MirelRegister.exe の終了コード $0)。"
    ${EndIf}
SectionEnd

; A setup told to leave the folder out (/NONAVIGATIONPANE, or the component unticked) takes away
; the one that an earlier installation put there.
Section "-LeaveTheFolderOut"
    ${IfNot} ${SectionIsSelected} ${SectionFolder}
        StrCpy $LinksShownIn "お気に入りは、エクスプローラーのアドレス バーに shell:Favorites と入力すると開けます。"
        ${IfNot} ${AtLeastWinVista}
            StrCpy $LinksShownIn "${IN_THE_FAVORITES_MENU}"
        ${EndIf}
        !insertmacro RemoveTheFolder
    ${EndIf}
SectionEnd

; The size the installed-programs list shows (KiB): the files of what this run installed.
Section "-EstimatedSize"
    SectionGetSize ${SectionProgram} $0
!ifdef MENU_PACKAGE
    ${If} ${SectionIsSelected} ${SectionMenu}
        SectionGetSize ${SectionMenu} $1
        IntOp $0 $0 + $1
    ${EndIf}
!endif
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

; Refuses, with its reason, to install while the Windows Installer package of this product is
; installed (found by its upgrade code), and to install over a newer version of this setup's
; own. A silent setup shows no box.
!macro RefuseWith TEXT EXIT_CODE
    MessageBox MB_OK|MB_ICONSTOP "${TEXT}" /SD IDOK
    SetErrorLevel ${EXIT_CODE}
    Quit
!macroend

; The build of this Windows, in $1, as the registry's 64-bit view says it (Windows Installer and
; the 32-bit view report none past Windows 8.1's).
Function WindowsBuild
    ${If} ${RunningX64}
        SetRegView 64
    ${EndIf}
    ReadRegStr $1 HKLM "Software\Microsoft\Windows NT\CurrentVersion" "CurrentBuildNumber"
    SetRegView default
FunctionEnd

Function .onInit
    !insertmacro PluginsFolderForAdministratorsOnly
    !insertmacro CarryTheSetupPlugin
    !insertmacro WhereTheInstalledProgramsAre
    ; Our files belong in the Windows directory, where the verb and the uninstaller look for
    ; them, whatever /D= says.
    StrCpy $INSTDIR "$WINDIR"
    ; The classic verb, until the first menu's registration says otherwise; on Windows 11 it is
    ; under "Show more options".
    StrCpy $MenuShownIn "${IN_THE_CLASSIC_MENU}"
    Call WindowsBuild
    ${If} $1 >= ${FIRST_MENU_BUILD}
        StrCpy $MenuShownIn "${UNDER_MORE_OPTIONS}"
    ${EndIf}
    System::Call 'msi::MsiEnumRelatedProductsW(w "${UPGRADE_CODE}", i 0, i 0, w .r2) i .r3'
    ${If} $3 == 0
        ; The package's own file name, as Windows Installer keeps it.
        StrCpy $5 ${NSIS_MAX_STRLEN}
        System::Call 'msi::MsiGetProductInfoW(w r2, w "PackageName", w .r4, *i r5) i .r3'
        ${If} $3 != 0
            StrCpy $4 "Windows Installer"
        ${EndIf}
        !insertmacro RefuseWith "${PRODUCT_NAME}は Windows Installer パッケージ ($4) でインストールされています。$\r$\n$AppsList から、またはコマンド msiexec /x $2 で削除してから、もう一度このセットアップを実行してください。" ${EXIT_OTHER_INSTALLER}
    ${EndIf}
    ReadRegStr $4 HKLM "${UNINSTALL_KEY}" "MirelVersion"
    StrCpy $WasInstalled ""
    ${If} $4 != ""
        StrCpy $WasInstalled "yes"
        ${VersionCompare} $4 "${VERSION_DOTTED}" $5
        ${If} $5 == 1
            ReadRegStr $6 HKLM "${UNINSTALL_KEY}" "DisplayVersion"
            !insertmacro RefuseWith "${PRODUCT_NAME}のより新しいバージョン $6 がインストールされています。このセットアップはバージョン ${MSI_VERSION} です。$\r$\nバージョン ${MSI_VERSION} に戻すには、$AppsList から削除してから、もう一度このセットアップを実行してください。" ${EXIT_NEWER_INSTALLED}
        ${EndIf}
    ${EndIf}

    ${GetParameters} $0
    ; /NONAVIGATIONPANE leaves the navigation pane's folder out, for a silent setup too.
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

; Tells why ($1), takes back what this run did to our files and the verb (an installation that
; was there stays as it was), and ends with EXIT_FAILED. A silent setup shows no box.
Function SetupFailed
    !insertmacro TakeBackFile $FileDone0 $FileAside0 "mirel.exe"
    !insertmacro TakeBackFile $FileDone1 $FileAside1 "Vb5stkit.dll"
    !insertmacro TakeBackFile $FileDone2 $FileAside2 "${UNINSTALLER}"
    ; The verb as it was: a value it had written back, a key or value it did not have taken away
    ; (the key's subkey by deleting the key, which takes its subkeys even where the key itself,
    ; someone else's, may not be written).
    ${If} $VerbCommandFound == "yes"
        WriteRegStr HKLM "${MACHINE_CLASSES}\${VERB_KEY}\command" "" "$VerbCommandBefore"
    ${Else}
        DeleteRegKey HKLM "${MACHINE_CLASSES}\${VERB_KEY}"
    ${EndIf}
    ${If} $VerbCaptionFound == "yes"
        WriteRegStr HKLM "${MACHINE_CLASSES}\${VERB_KEY}" "" "$VerbCaptionBefore"
    ${Else}
        DeleteRegKey /ifempty HKLM "${MACHINE_CLASSES}\${VERB_KEY}"
    ${EndIf}
    ${If} $WasInstalled == "yes"
        StrCpy $2 "セットアップを中止しました。インストール済みの ${PRODUCT_NAME}はそのまま使えます。"
    ${Else}
        StrCpy $2 "セットアップを中止し、コピーしたファイルを削除しました。"
    ${EndIf}
    MessageBox MB_OK|MB_ICONSTOP "$1$\r$\n$\r$\n$2" /SD IDOK
    SetErrorLevel ${EXIT_FAILED}
    Abort "$2"
FunctionEnd

; NSIS ended the setup itself (a disk that filled while a file was being written): what this run
; put beside our files goes again.
Function .onInstFailed
    !insertmacro TakeBackFile $FileDone0 $FileAside0 "mirel.exe"
    !insertmacro TakeBackFile $FileDone1 $FileAside1 "Vb5stkit.dll"
    !insertmacro TakeBackFile $FileDone2 $FileAside2 "${UNINSTALLER}"
FunctionEnd

; What each component is, in the words a user knows, shown under the list: each fits the two lines
; of its box whole.
!insertmacro MUI_FUNCTION_DESCRIPTION_BEGIN
    !insertmacro MUI_DESCRIPTION_TEXT ${SectionProgram} "フォルダーの右クリック メニューに「${VERB_SHOWN}」を加えます。"
    !insertmacro MUI_DESCRIPTION_TEXT ${SectionFolder} "ナビゲーション ウィンドウに「${FOLDER_NAME}」を表示します (Windows Vista 以降)。"
!ifdef MENU_PACKAGE
    !insertmacro MUI_DESCRIPTION_TEXT ${SectionMenu} "${NEW_MENU}にも「${MENU_TITLE}」を表示します。"
!endif
!insertmacro MUI_FUNCTION_DESCRIPTION_END
