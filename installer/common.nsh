; What the setup program and its uninstaller (mirel.nsi, uninstall.nsi) both know: where our
; keys are, and how the navigation pane's folder is taken away.
!include "x64.nsh"
!include "WinVer.nsh"

!define MACHINE_CLASSES "Software\Classes"
!define UNINSTALLER "mirel-uninstall.exe"

; The navigation pane's folder: a delegate folder of the shell's own that shows the user's
; Favorites known folder, in the layout of Windows' own "This PC" folders and of cloud storage
; providers, under a class of ours.
!define FOLDER_CLASS_KEY "${MACHINE_CLASSES}\CLSID\${FOLDER_CLSID}"
!define EXPLORER_KEY "Software\Microsoft\Windows\CurrentVersion\Explorer"
!define NAMESPACE_KEY "${EXPLORER_KEY}\Desktop\NameSpace\${FOLDER_CLSID}"
!define HIDDEN_ON_DESKTOP_KEY "${EXPLORER_KEY}\HideDesktopIcons\NewStartPanel"
!define DELEGATE_FOLDER "{0E5AAE11-A475-4c5b-AB00-C66DE400274E}"
!define FOLDERID_FAVORITES "{1777F761-68AD-4D8A-87BD-30B759FA33DD}"

; A file that a program holds (a running program, a loaded library) is never marked for removal at
; the next restart under the name it was installed as: a new installation before that restart
; would lose its own file to it. It is renamed aside, under a name of its own in the same folder
; (a running image may be renamed, though not deleted), and only that name is marked, straight
; with MoveFileEx, so that NSIS's restart flag stays as it is and no restart is offered.
!define MOVEFILE_DELAY_UNTIL_REBOOT 4

; The output folder (also the working folder of what is started next), without NSIS's own detail
; line for it, which names it in NSIS's words ("出力先フォルダ"), not ours.
!macro QuietOutPath FOLDER
    SetDetailsPrint none
    SetOutPath "${FOLDER}"
    SetDetailsPrint lastused
!macroend

; The plug-ins folder ($PLUGINSDIR: NSIS's own plug-ins, and MirelPending.dll, are put there and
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

; Marks PATH (a set-aside file, or a folder) for removal at the next restart.
!macro RemoveAtRestart PATH
    System::Call 'kernel32::MoveFileExW(w "${PATH}", p 0, i ${MOVEFILE_DELAY_UNTIL_REBOOT}) i'
!macroend

; Renames FILE aside, under a new name of its own in FOLDER (its folder); $R5 is that name, or ""
; when FILE could not be renamed.
!macro SetAside FILE FOLDER
    GetTempFileName $R5 "${FOLDER}"
    Delete $R5
    System::Call 'kernel32::MoveFileExW(w "${FILE}", w R5, i 0) i .R4'
    ${If} $R4 == 0
        StrCpy $R5 ""
    ${EndIf}
!macroend

; How long a file held open is waited for before it is set aside or marked: a scanner, a backup or
; an indexer that has it open for a moment lets go within it (as the link library waits for a
; held link).
!define HELD_FILE_WAIT_MS 1000

; Takes FILE (in FOLDER) away now, or, where a program holds it, sets it aside and marks the
; set-aside copy for the next restart. A hold is first waited out, the tries ever further apart,
; for HELD_FILE_WAIT_MS at most. $R3 is "aside" when it had to wait for the restart, "held" when
; it could not even be renamed (opened without sharing its removal): then the installed name
; itself waits for the restart, as nothing else can (the next installation takes that mark back).
; $8, $9, $R4 and $R5 are spoilt.
!macro RemoveOrSetAside FILE FOLDER
    StrCpy $R3 ""
    ${If} ${FileExists} "${FILE}"
        StrCpy $8 10
        StrCpy $9 0
        ${Do}
            ClearErrors
            ; NSIS's own detail line for it would name it in its words, not ours.
            SetDetailsPrint none
            Delete "${FILE}"
            SetDetailsPrint lastused
            ${IfNot} ${Errors}
                ${Break}
            ${EndIf}
            ${If} $9 >= ${HELD_FILE_WAIT_MS}
                !insertmacro SetAside "${FILE}" "${FOLDER}"
                ${If} $R5 != ""
                    !insertmacro RemoveAtRestart $R5
                    StrCpy $R3 "aside"
                ${Else}
                    !insertmacro RemoveAtRestart "${FILE}"
                    StrCpy $R3 "held"
                ${EndIf}
                ${Break}
            ${EndIf}
            Sleep $8
            IntOp $9 $9 + $8
            IntOp $8 $8 * 2
        ${Loop}
    ${EndIf}
!macroend

; The registry as the uninstaller walks an account's classes: each key opened as the key itself,
; never through a registry link (which any account may make of a key of its own hive).
!define REG_OPTION_OPEN_LINK 8
!define KEY_QUERY_VALUE 0x1
!define KEY_SET_VALUE 0x2
!define KEY_ENUMERATE_SUB_KEYS 0x8
!define KEY_DELETE 0x10000
!define ERROR_FILE_NOT_FOUND 2

; Opens NAME below the key handle PARENT as the key itself: $R6 is its handle, or 0 when it is
; missing, refused or a registry link. $R5 is spoilt.
!macro OpenNotALink PARENT NAME
    System::Call 'advapi32::RegOpenKeyExW(p ${PARENT}, w "${NAME}", i ${REG_OPTION_OPEN_LINK}, \
        i ${KEY_QUERY_VALUE}|${KEY_SET_VALUE}|${KEY_ENUMERATE_SUB_KEYS}|${KEY_DELETE}, *p .R6) i .R5'
    ${If} $R5 != 0
        StrCpy $R6 0
    ${Else}
        System::Call 'advapi32::RegQueryValueExW(p R6, w "SymbolicLinkValue", p 0, p 0, p 0, p 0) i .R5'
        ${If} $R5 != ${ERROR_FILE_NOT_FOUND}
            System::Call 'advapi32::RegCloseKey(p R6)'
            StrCpy $R6 0
        ${EndIf}
    ${EndIf}
!macroend

; Goes down from the key handle in $R7 to NAME below it, as OpenNotALink opens it: $R7 is the new
; handle (or 0), the one it held closed.
!macro GoDownNotALink NAME
    ${If} $R7 != 0
        !insertmacro OpenNotALink $R7 "${NAME}"
        System::Call 'advapi32::RegCloseKey(p R7)'
        StrCpy $R7 $R6
    ${EndIf}
!macroend

; Takes our values (the caption or command, the handler's LegacyDisable) from the key handle KEY,
; deletes the key through that handle once nothing is left in it, and closes it. $R4, $R5 spoilt.
!macro RemoveOurValues KEY
    System::Call 'advapi32::RegDeleteValueW(p ${KEY}, w "")'
    System::Call 'advapi32::RegDeleteValueW(p ${KEY}, w "LegacyDisable")'
    System::Call 'advapi32::RegQueryInfoKeyW(p ${KEY}, p 0, p 0, p 0, *i .R4, p 0, p 0, *i .R5, p 0, p 0, p 0, p 0) i .r0'
    ${If} $R4 == 0
    ${AndIf} $R5 == 0
        ; An empty name deletes the key that the handle holds, with no path a link could take over.
        System::Call 'advapi32::RegDeleteKeyW(p ${KEY}, w "")'
    ${EndIf}
    System::Call 'advapi32::RegCloseKey(p ${KEY})'
!macroend

; The verb's keys in the classes of the account that runs the uninstall ($R4 to $R7 spoilt):
; only our values, and each key once empty; a link anywhere below the classes is left alone.
; The walk below names the verb's key one key at a time.
!if "${VERB_KEY}" != "Directory\shell\Tovesk"
    !error "RemoveTheAccountsVerb walks Directory\shell\Tovesk, not ${VERB_KEY}"
!endif
!macro RemoveTheAccountsVerb
    Push $0
    System::Call 'advapi32::RegOpenKeyExW(p 0x80000001, w "${MACHINE_CLASSES}", i 0, i ${KEY_ENUMERATE_SUB_KEYS}, *p .R7) i .R5'
    ${If} $R5 != 0
        StrCpy $R7 0
    ${EndIf}
    !insertmacro GoDownNotALink "Directory"
    !insertmacro GoDownNotALink "shell"
    !insertmacro GoDownNotALink "Tovesk"
    ${If} $R7 != 0
        !insertmacro OpenNotALink $R7 "command"
        ${If} $R6 != 0
            !insertmacro RemoveOurValues $R6
        ${EndIf}
        !insertmacro RemoveOurValues $R7
    ${EndIf}
    Pop $0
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
