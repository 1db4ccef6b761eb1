; What the setup program and its uninstaller (mirel.nsi, uninstall.nsi) both know: where our
; keys are, and how the navigation pane's folder is taken away.
!include "x64.nsh"

!define MACHINE_CLASSES "Software\Classes"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Mirel"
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


; The version resource, with what the file is.
!macro VersionInfo DESCRIPTION
    VIProductVersion "${VERSION_DOTTED}"
    VIAddVersionKey /LANG=1041 "ProductName" "${PRODUCT_NAME}"
    VIAddVersionKey /LANG=1041 "ProductVersion" "${PRODUCT_VERSION}"
    VIAddVersionKey /LANG=1041 "CompanyName" "${PUBLISHER}"
    VIAddVersionKey /LANG=1041 "FileDescription" "${DESCRIPTION}"
    VIAddVersionKey /LANG=1041 "FileVersion" "${PRODUCT_VERSION}"
    VIAddVersionKey /LANG=1041 "LegalCopyright" "${PUBLISHER}"
!macroend
