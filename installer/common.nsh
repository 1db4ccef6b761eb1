; What the setup program and its uninstaller (mirel.nsi, uninstall.nsi) both know: where our
; keys are, and how the navigation pane's folder is taken away.
!include "x64.nsh"
!include "WinVer.nsh"

!define MACHINE_CLASSES "Software\Classes"

; The navigation pane's folder: a delegate folder of the shell's own that shows the user's
; Favorites known folder, in the layout of Windows' own "This PC" folders and of cloud storage
; providers, under a class of ours.
!define FOLDER_CLASS_KEY "${MACHINE_CLASSES}\CLSID\${FOLDER_CLSID}"
!define EXPLORER_KEY "Software\Microsoft\Windows\CurrentVersion\Explorer"
!define NAMESPACE_KEY "${EXPLORER_KEY}\Desktop\NameSpace\${FOLDER_CLSID}"
!define HIDDEN_ON_DESKTOP_KEY "${EXPLORER_KEY}\HideDesktopIcons\NewStartPanel"
!define DELEGATE_FOLDER "{0E5AAE11-A475-4c5b-AB00-C66DE400274E}"
!define FOLDERID_FAVORITES "{1777F761-68AD-4D8A-87BD-30B759FA33DD}"

; The output folder (also the working folder of what is started next), without NSIS's own detail
; line for it, which names it in NSIS's words ("出力先フォルダ"), not ours.
!macro QuietOutPath FOLDER
    SetDetailsPrint none
    SetOutPath "${FOLDER}"
    SetDetailsPrint lastused
!macroend

; The plug-ins folder ($PLUGINSDIR: NSIS's own plug-ins, and MirelSetup.dll, are put there and
; loaded from there) made in the Windows directory, where only administrators may write, before
; the first plug-in call. NSIS would make it in the account's temporary folder, where every
; program of the account may write; NSIS 3.12 does give that folder a list of administrators
; alone when IsUserAnAdmin says the process is elevated, but a folder that no one else could
; write in the first place needs no such check, and holds under Wine too, which keeps no file
; ACLs. Where the Windows directory takes nothing (no elevation: then the setup cannot install
; anyway), NSIS makes its own as before. NSIS deletes the folder when the program ends. $0 is
; spoilt.
!macro PluginsFolderForAdministratorsOnly
    ClearErrors
    GetTempFileName $0 "$WINDIR"
    ${IfNot} ${Errors}
    ${AndIf} $0 != ""
        Delete $0
        CreateDirectory $0
        ${IfNot} ${Errors}
            UnsafeStrCpy $PLUGINSDIR $0
        ${EndIf}
    ${EndIf}
!macroend

; Where this Windows lists the installed programs, in its own words ($AppsList, which each program
; declares): Settings or Programs and Features from Vista on, Add or Remove Programs before.
!macro WhereTheInstalledProgramsAre
    StrCpy $AppsList "${APPS_LIST}"
    ${IfNot} ${AtLeastWinVista}
        StrCpy $AppsList "${APPS_LIST_BEFORE_VISTA}"
    ${EndIf}
!macroend

; What the setup and the uninstaller apply of Windows' rules is in our plug-in, MirelSetup.dll
; (setup/), tried on its own: these only call it. Put into the plug-ins folder (made for
; administrators alone first) before its first call.
!macro CarryTheSetupPlugin
    InitPluginsDir
    SetDetailsPrint none
    File "/oname=$PLUGINSDIR\MirelSetup.dll" "${SETUP_PLUGIN}"
    SetDetailsPrint lastused
!macroend

; Marks PATH (a set-aside file, or a folder) for removal at the next restart, straight with
; MoveFileEx, so that NSIS's restart flag stays as it is and no restart is offered.
!macro RemoveAtRestart PATH
    System::Call '$PLUGINSDIR\MirelSetup.dll::RemoveAtRestart(w "${PATH}") i ?u'
!macroend

; Takes FILE (in FOLDER) away now, or, where a program holds it (a hold of a moment is waited
; out), sets it aside under a name of its own in FOLDER and marks that name for the next restart.
; $R3 is "" when it went, "aside" when it waits for the restart, "held" when it could not even be
; renamed (then the installed name itself waits for the restart; the next installation takes that
; mark back), "left" when not even that could be marked.
!macro RemoveOrSetAside FILE FOLDER
    System::Call '$PLUGINSDIR\MirelSetup.dll::RemoveOrSetAside(w "${FILE}", w "${FOLDER}") i .R3 ?u'
    !insertmacro RemovalWords $R3
!macroend

; The same for a file whose name is written again at once (the installed name is never marked).
!macro MakeRoomFor FILE FOLDER
    System::Call '$PLUGINSDIR\MirelSetup.dll::MakeRoomFor(w "${FILE}", w "${FOLDER}") i .R3 ?u'
    !insertmacro RemovalWords $R3
!macroend

; The plug-in's answer (setup/setup_rules.h, Removal) as the scripts test it.
!macro RemovalWords VAR
    ${If} ${VAR} == 0
        StrCpy ${VAR} ""
    ${ElseIf} ${VAR} == 1
        StrCpy ${VAR} "aside"
    ${ElseIf} ${VAR} == 2
        StrCpy ${VAR} "held"
    ${Else}
        StrCpy ${VAR} "left"
    ${EndIf}
!macroend

; The verb's keys in the classes of the account that runs the installer: only our values, and
; each key once empty; a registry link anywhere below the classes is left alone.
!macro RemoveTheAccountsVerb
    System::Call '$PLUGINSDIR\MirelSetup.dll::RemoveTheAccountsVerb() i ?u'
!macroend

; The system's text for the error code in $1, in $2, as every box of ours says it.
!macro SystemErrorText
    System::Call '$PLUGINSDIR\MirelSetup.dll::SystemErrorText(i r1, w .r2, i ${NSIS_MAX_STRLEN}) i ?u'
!macroend

; Explorer's own view of the registry: the 64-bit one on 64-bit Windows, which a 32-bit setup
; does not see unless it asks for it.
!macro ExplorersRegistryView
    ${If} ${RunningX64}
        SetRegView 64
    ${EndIf}
!macroend

; The navigation pane's folder taken away, from Explorer's view of the registry.
!macro RemoveTheFolder
    !insertmacro ExplorersRegistryView
    DeleteRegKey HKLM "${FOLDER_CLASS_KEY}"
    DeleteRegKey HKLM "${NAMESPACE_KEY}"
    DeleteRegValue HKLM "${HIDDEN_ON_DESKTOP_KEY}" "${FOLDER_CLSID}"
    SetRegView default
!macroend

; The version resource, with what the file is, and the product's name where the toolkit would
; name itself (with its own version) on every page. The version in the form the packages and
; the installed-programs list show.
!macro VersionInfo DESCRIPTION
    BrandingText "${PRODUCT_NAME}"
    VIProductVersion "${VERSION_DOTTED}"
    VIAddVersionKey /LANG=1041 "ProductName" "${PRODUCT_NAME}"
    VIAddVersionKey /LANG=1041 "ProductVersion" "${MSI_VERSION}"
    VIAddVersionKey /LANG=1041 "CompanyName" "${PUBLISHER}"
    VIAddVersionKey /LANG=1041 "FileDescription" "${DESCRIPTION}"
    VIAddVersionKey /LANG=1041 "FileVersion" "${MSI_VERSION}"
    VIAddVersionKey /LANG=1041 "LegalCopyright" "${COPYRIGHT}"
!macroend

; Windows 11's first menu: the sparse package that declares MirelMenu.dll's command, and the folder
; of its own that holds what the package names (the handler, the program, the logos), the package
; itself and MirelRegister.exe, which registers it. Registered on x64 Windows 11 only. The classic
; verb stays for every account; the handler hides it from "Show more options" for its own account
; while that account has the packaged command (a volatile key in the account's classes).
!define MENU_FOLDER "$PROGRAMFILES64\${MENU_FOLDER_NAME}"

; The setup records the family and full names of the package it registered (MENU_FAMILY_VALUE and
; MENU_FULL_NAME_VALUE of its entry, product.nsh), for whoever takes it away: set while anything
; of the package may be on the machine.
; What earlier versions put into the folder that this one no longer has.
!define OLD_MENU_SCRIPT "first-menu.ps1"

; The folder's files taken away (the handler, if Explorer still holds it, set aside until the next
; restart), then the folder, when nothing else is in it (else at the next restart).
!macro RemoveMenuFolder
    !insertmacro RemoveOrSetAside "${MENU_FOLDER}\${MENU_DLL}" "${MENU_FOLDER}"
    Delete "${MENU_FOLDER}\mirel.exe"
    Delete "${MENU_FOLDER}\${MENU_STORE_LOGO}"
    Delete "${MENU_FOLDER}\${MENU_LOGO_150}"
    Delete "${MENU_FOLDER}\${MENU_LOGO_44}"
    Delete "${MENU_FOLDER}\${MENU_PACKAGE_FILE}"
    Delete "${MENU_FOLDER}\${MENU_REGISTRAR}"
    Delete "${MENU_FOLDER}\${OLD_MENU_SCRIPT}"
    RMDir "${MENU_FOLDER}"
    ${If} ${FileExists} "${MENU_FOLDER}\*.*"
        !insertmacro RemoveAtRestart "${MENU_FOLDER}"
    ${EndIf}
!macroend

; What is left of the first menu once no package of it is on the machine: the folder, the
; recorded names, and the machine-wide LegacyDisable that earlier versions wrote.
!macro ClearFirstMenuLeftovers
    !insertmacro RemoveMenuFolder
    DeleteRegValue HKLM "${UNINSTALL_KEY}" "${MENU_FAMILY_VALUE}"
    DeleteRegValue HKLM "${UNINSTALL_KEY}" "${MENU_FULL_NAME_VALUE}"
    DeleteRegValue HKLM "${MACHINE_CLASSES}\${VERB_KEY}" "LegacyDisable"
!macroend

; Runs one step of MirelRegister.exe (${STEP_REGISTER}, ${STEP_UNREGISTER}) in the menu folder, with no window,
; in the system folder; its lines go into the details. $0 is its exit code (REGISTRAR_… in
; product.nsh, from res/version.h), or "error" when it could not be started.
!macro FirstMenuStep STEP FAMILY FULL_NAME
    !insertmacro QuietOutPath "$SYSDIR"
    nsExec::ExecToLog `"${MENU_FOLDER}\${MENU_REGISTRAR}" ${STEP} "${MENU_FOLDER}" "${FAMILY}" "${FULL_NAME}"`
    Pop $0
    !insertmacro QuietOutPath "$INSTDIR"
!macroend

; Everything of the first menu taken away, where an installation put it: the package from every
; account, each account's hiding of the classic verb, then the folder. The program that does it
; is put into the folder first, where an earlier version left none. $0 is 0 when it all went;
; when the package could not be taken away, MirelRegister.exe's exit code, and the folder and
; the names stay for the package that is still registered.
!macro UnregisterFirstMenu
    StrCpy $0 0
    ReadRegStr $R9 HKLM "${UNINSTALL_KEY}" "${MENU_FAMILY_VALUE}"
    ReadRegStr $R8 HKLM "${UNINSTALL_KEY}" "${MENU_FULL_NAME_VALUE}"
    ${If} $R9 != ""
        !insertmacro QuietOutPath "${MENU_FOLDER}"
        ClearErrors
        File "/oname=${MENU_REGISTRAR}" "${MENU_REGISTRAR_EXE}"
        ${If} ${Errors}
        ${AndIfNot} ${FileExists} "${MENU_FOLDER}\${MENU_REGISTRAR}"
            StrCpy $0 "error"
        ${Else}
            !insertmacro FirstMenuStep ${STEP_UNREGISTER} $R9 $R8
        ${EndIf}
    ${EndIf}
    ${If} $0 == ${REGISTRAR_DONE}
        !insertmacro ClearFirstMenuLeftovers
    ${EndIf}
!macroend
