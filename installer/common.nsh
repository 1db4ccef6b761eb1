; What the setup program and its uninstaller (mirel.nsi, uninstall.nsi) both know: where our
; keys are, and how the navigation pane's folder is taken away.
!include "x64.nsh"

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
    VIAddVersionKey /LANG=1041 "LegalCopyright" "${PUBLISHER}"
!macroend

; Windows 11's first menu: the sparse package that declares MirelMenu.dll's command, and the folder
; of its own that holds what the package names (the handler, the program, the logos) and the
; package itself. Registered on x64 Windows 11 only; the classic verb then carries LegacyDisable,
; so that "Show more options" does not show the command twice.
!define MENU_FOLDER "$PROGRAMFILES64\${INTERNAL_NAME}"
!define MENU_PACKAGE_FILE "mirel-menu.msix"

; The registration script that both installers run (first-menu.ps1), beside the package.
!define MENU_SCRIPT "first-menu.ps1"
; Where the setup records the family name of the package it registered, for whoever takes it away.
!define MENU_FAMILY_VALUE "FirstMenuFamilyName"

; The folder's files taken away (the handler, if Explorer still holds it, at the next restart),
; then the folder, when nothing else is in it.
!macro RemoveMenuFolder
    Delete /REBOOTOK "${MENU_FOLDER}\${MENU_DLL}"
    Delete "${MENU_FOLDER}\mirel.exe"
    Delete "${MENU_FOLDER}\${MENU_STORE_LOGO}"
    Delete "${MENU_FOLDER}\${MENU_LOGO_150}"
    Delete "${MENU_FOLDER}\${MENU_LOGO_44}"
    Delete "${MENU_FOLDER}\${MENU_PACKAGE_FILE}"
    Delete "${MENU_FOLDER}\${MENU_SCRIPT}"
    RMDir /REBOOTOK "${MENU_FOLDER}"
!macroend

; What is left of the first menu once no package is registered: the folder, the recorded family
; name and the classic verb's LegacyDisable.
!macro ForgetTheFirstMenu
    !insertmacro RemoveMenuFolder
    DeleteRegValue HKLM "${UNINSTALL_KEY}" "${MENU_FAMILY_VALUE}"
    DeleteRegValue HKLM "${MACHINE_CLASSES}\${VERB_KEY}" "LegacyDisable"
!macroend

; Runs one step of the registration script in 64-bit Windows PowerShell (a 32-bit program reaches
; it through Sysnative) with no window, its parameters passed as they are; $0 is its exit code,
; or "error" when it could not be started. FAMILY is the package's family name.
!macro FirstMenuScript STEP FAMILY
    nsExec::ExecToLog `"$WINDIR\Sysnative\WindowsPowerShell\v1.0\powershell.exe" -NoProfile -NonInteractive -ExecutionPolicy Bypass -File "${MENU_FOLDER}\${MENU_SCRIPT}" -Step "${STEP}" -Folder "${MENU_FOLDER}" -Package "${MENU_FOLDER}\${MENU_PACKAGE_FILE}" -FamilyName "${FAMILY}" -VerbKey "HKLM:\${MACHINE_CLASSES}\${VERB_KEY}"`
    Pop $0
!macroend

; Everything of the first menu taken away, where an installation put it: the package for every
; account and the classic verb's LegacyDisable (by the script the installation left in the menu
; folder), then the folder. $0 is 0 when it all went; when the package could not be taken away,
; its exit code, and the folder stays for the package that is still registered.
!macro RemoveTheFirstMenu
    StrCpy $0 0
    ReadRegStr $R9 HKLM "${UNINSTALL_KEY}" "${MENU_FAMILY_VALUE}"
    ${If} ${FileExists} "${MENU_FOLDER}\${MENU_SCRIPT}"
    ${AndIf} $R9 != ""
        !insertmacro FirstMenuScript Unregister $R9
    ${EndIf}
    ${If} $0 == 0
        !insertmacro ForgetTheFirstMenu
    ${EndIf}
!macroend
