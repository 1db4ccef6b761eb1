/* The one place that names the program, its version and what it registers: the code and the
   version records read it as C, everything else through tools/product.py. */
#ifndef MIREL_VERSION_H
#define MIREL_VERSION_H

/* The version as its four numbers; its text form ("0.00.0001") is derived from them by
   tools/product.py, into the build's version_text.h for the version records. */
#define MIREL_VERSION_NUMBERS 0, 0, 0, 1
#define MIREL_PRODUCT_NAME "Mirel お気に入り登録"
#define MIREL_COMPANY_NAME "Mirel 開発チーム"
#define MIREL_DESCRIPTION "右クリック メニューから、フォルダーをエクスプローラーのお気に入りに追加"
#define MIREL_INTERNAL_NAME "Mirel"
#define MIREL_FILE_NAME "mirel.exe"
/* The link library and the setup's uninstaller, beside the program in the Windows directory. */
#define MIREL_LINK_LIBRARY "Vb5stkit.dll"
#define MIREL_UNINSTALLER "mirel-uninstall.exe"
#define MIREL_COPYRIGHT "Copyright (C) 2026 Mirel 開発チーム"
/* What a box says to do when a part of the product is missing or broken. */
#define MIREL_REINSTALL_ADVICE MIREL_PRODUCT_NAME "をインストールし直してください。"

/* What package managers call the product (winget's manifests), in English beside Japanese. */
#define MIREL_PACKAGE_IDENTIFIER "MirelTeam.MirelFavorites"
#define MIREL_PRODUCT_NAME_EN "Mirel Favorites"
#define MIREL_COMPANY_NAME_EN "Mirel Team"
#define MIREL_DESCRIPTION_EN "Adds a folder to Explorer's Favorites from its context menu"
#define MIREL_LICENSE "MIT"

/* The folder verb, as the program and both installers write it. */
#define MIREL_VERB_KEY "Directory\\shell\\Tovesk"
/* The value beside LegacyDisable that says the handler made the account's verb key for its hiding:
   only such a key is the product's to clean up. */
#define MIREL_HIDING_MARK_VALUE "MirelHiding"
#define MIREL_VERB_CAPTION "お気に入りに追加 (&A)"
/* The question the verb asks before it links a folder, and its box's title. */
#define MIREL_QUESTION "「エクスプローラお気に入り」に登録しますか？"
#define MIREL_QUESTION_TITLE "エクスプローラお気に入りの追加"
/* Explorer's navigation-pane folder that the installers register, under a class of ours. */
#define MIREL_FOLDER_NAME "エクスプローラお気に入り"
#define MIREL_FOLDER_CLSID "{6D3A2F4B-8E1C-4B7A-9C25-3F0E8D6B1A74}"
/* Its values, in the layout of Windows' own folders of the pane: its place among them, its
   property bag's attributes, its folder flags and its shell attributes. */
#define MIREL_FOLDER_SORT_ORDER 0x42
#define MIREL_FOLDER_BAG_ATTRIBUTES 0x11
#define MIREL_FOLDER_VALUE_FLAGS 0x28
#define MIREL_FOLDER_SHELL_ATTRIBUTES 0xF080004D

/* Where the setup program keeps its installed-programs entry (under HKLM), which the packages
   look for too. */
#define MIREL_SETUP_UNINSTALL_KEY "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Mirel"
/* Where in that entry the setup keeps the family and full names of the first menu's package it
   registered, for whoever takes it away; the registration reads them as a record of ours too. */
#define MIREL_SETUP_FAMILY_VALUE "FirstMenuFamilyName"
#define MIREL_SETUP_FULL_NAME_VALUE "FirstMenuFullName"

/* The first build of Windows 11, whose first context menu takes packaged commands. */
#define MIREL_FIRST_MENU_BUILD 22000
/* The command of Windows 11's first context menu for folders: its COM class (MirelMenu.dll). */
#define MIREL_MENU_CLSID "{3E9B7C41-5D2A-4F86-B0C3-8A1D6E4F2B97}"
/* Its sparse package (mirel-menu.msix), which declares the class to Windows: the package's name,
   the verb's id in its manifest, and the handler's file, which the package's folder holds. */
#define MIREL_MENU_PACKAGE_NAME "MirelTeam.MirelFavorites.Menu"
#define MIREL_MENU_VERB_ID "MirelAddToFavorites"
/* The Windows Runtime classes the first menu's registration activates, by name: the registration
   and the tests (which list their stand-in under these names) read them from here. */
#define MIREL_CLASS_PACKAGE_MANAGER "Windows.Management.Deployment.PackageManager"
#define MIREL_CLASS_STAGE_PACKAGE_OPTIONS "Windows.Management.Deployment.StagePackageOptions"
#define MIREL_CLASS_ADD_PACKAGE_OPTIONS "Windows.Management.Deployment.AddPackageOptions"
#define MIREL_CLASS_URI "Windows.Foundation.Uri"
/* The exit codes of the first menu's registrar (MirelRegister.exe), which are also the outcomes
   of the x64 package's custom action steps: the setup, the custom action and the package build
   all read them from here. Done; refused, nothing of this run left (an earlier registration as
   it was); refused, and what this run staged could not be taken back; provisioned, this account
   gets it at its next sign-in; a step of no known name; removed in part (no account gets it any
   more at its sign-in, but an account that has it keeps it, and the files it points at stay). */
#define MIREL_REGISTRAR_DONE 0
#define MIREL_REGISTRAR_REFUSED 1
#define MIREL_REGISTRAR_REFUSED_AND_LEFT 2
#define MIREL_REGISTRAR_FOR_EVERY_ACCOUNT_ONLY 3
#define MIREL_REGISTRAR_UNKNOWN_STEP 4
#define MIREL_REGISTRAR_PARTLY_REMOVED 5
/* Where the first menu's registration keeps the families of its package that installations of
   ours registered on this machine (under HKLM, in the 64-bit view): a value for each family, its
   data the full name last registered. How the product knows its own packages from a stranger's of
   the same name, whatever certificate signed them. */
#define MIREL_MENU_FAMILIES_KEY "Software\\Mirel\\FirstMenuFamilies"
#define MIREL_MENU_DLL "MirelMenu.dll"
/* The handler built for ARM64, as the release carries it beside the x64 one: the installers put
   one of the two under MIREL_MENU_DLL, as the machine's own architecture needs. */
#define MIREL_MENU_DLL_ARM64 "MirelMenu-arm64.dll"
/* The command's title in that menu (the classic verb's caption, without its access key), which
   the installers' pages name too. */
#define MIREL_MENU_TITLE "お気に入りに追加"
/* The package's logos, which its folder holds beside the handler: the store logo and the two
   tiles. */
#define MIREL_MENU_STORE_LOGO "StoreLogo.png"
#define MIREL_MENU_LOGO_150 "Square150x150Logo.png"
#define MIREL_MENU_LOGO_44 "Square44x44Logo.png"
/* The package's file in its folder, and the 64-bit program there that registers it for the setup
   program (the x64 package does the same from its custom action, MirelAction.dll). */
#define MIREL_MENU_PACKAGE_FILE "mirel-menu.msix"
#define MIREL_MENU_REGISTRAR "MirelRegister.exe"
/* The folder of its own, under Program Files, that holds the package and what it names. */
#define MIREL_MENU_FOLDER_NAME "Mirel"
/* The registration's steps, as MirelRegister.exe takes them on its command line and the x64
   package's custom action in its data: for the machine and this account, for this account only
   (an account of its own, as the package's per-user action runs), and taken away everywhere. */
#define MIREL_STEP_REGISTER "register"
#define MIREL_STEP_REGISTER_FOR_USER "registerforuser"
#define MIREL_STEP_UNREGISTER "unregister"
/* The registrar's status step (MirelRegister.exe status), which any account runs without
   elevation and which changes nothing: why the command is or is not in the first menu for this
   account, the first condition that explains it as its exit code. Everything in place; Windows
   without the first menu; no classic verb in the machine's classes; this installation left the
   first menu out; the package not on the machine; staged but given to no account; given to every
   account but not yet to this one; registered, but Windows says it is not usable; another family of
   ours beside it; the handler missing, of another architecture than the machine's, or without the
   class; Explorer running since before this account got the package; a search refused. */
#define MIREL_STEP_STATUS "status"
#define MIREL_STATUS_IN_THE_NEW_MENU 0
#define MIREL_STATUS_NO_FIRST_MENU 10
#define MIREL_STATUS_NO_CLASSIC_VERB 11
#define MIREL_STATUS_LEFT_OUT 12
#define MIREL_STATUS_NOT_ON_THE_MACHINE 13
#define MIREL_STATUS_STAGED_ONLY 14
#define MIREL_STATUS_NOT_FOR_THIS_ACCOUNT 15
#define MIREL_STATUS_NOT_USABLE 16
#define MIREL_STATUS_ANOTHER_FAMILY 17
#define MIREL_STATUS_HANDLER_MISSING 18
#define MIREL_STATUS_HANDLER_ARCHITECTURE 19
#define MIREL_STATUS_HANDLER_CLASS 20
#define MIREL_STATUS_EXPLORER_OLDER 21
#define MIREL_STATUS_SEARCH_REFUSED 22
/* The entry of MirelAction.dll that the x64 package's custom actions call: a name, which the
   DLL's code declares and exports by it. */
#define MIREL_ACTION_ENTRY RunFirstMenuStep

#endif
