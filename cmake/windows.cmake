# The Windows program: 32-bit, GUI subsystem, for Windows 4.0 and later, with its C and C++
# runtimes linked in so that it needs only what Windows itself has.
enable_language(RC)

# Every PE header carries the link's time stamp, which the linker takes from SOURCE_DATE_EPOCH
# (the wall clock without it). It is the commit's, fixed when the build is configured (from the
# environment as scripts/build.sh sets it, else from git) and given to every link by the link
# itself, never taken from the environment of whoever builds: a tree used before, a fresh clone and
# another folder give the same bytes. Each link depends on a file that holds it, written only when
# it changed, so that a new commit's date relinks even where no source changed.
set(MIREL_SOURCE_DATE "$ENV{SOURCE_DATE_EPOCH}")
if(MIREL_SOURCE_DATE STREQUAL "")
    execute_process(COMMAND git -C ${CMAKE_SOURCE_DIR} log -1 --format=%ct OUTPUT_VARIABLE MIREL_SOURCE_DATE
                    OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
endif()
if(NOT MIREL_SOURCE_DATE MATCHES "^[0-9]+$")
    message(FATAL_ERROR "No commit to date the build from: set SOURCE_DATE_EPOCH.")
endif()
set(CMAKE_CXX_LINKER_LAUNCHER ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${MIREL_SOURCE_DATE})
set(CMAKE_C_LINKER_LAUNCHER ${CMAKE_CXX_LINKER_LAUNCHER})
set(MIREL_DATE_STAMP ${CMAKE_BINARY_DIR}/source-date-epoch)
file(CONFIGURE OUTPUT ${MIREL_DATE_STAMP} CONTENT "${MIREL_SOURCE_DATE}\n")
function(mirel_dated)
    foreach(target ${ARGN})
        set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${MIREL_DATE_STAMP})
    endforeach()
endfunction()

# The manifest, its version taken from res/version.h like everything else's.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/res/version.h
             ${CMAKE_SOURCE_DIR}/res/mirel.manifest.in)
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/res)
execute_process(COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tools/product.py --manifest
                        ${CMAKE_SOURCE_DIR}/res/mirel.manifest.in ${CMAKE_BINARY_DIR}/res/mirel.manifest
                COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tools/product.py --version-text
                        ${CMAKE_BINARY_DIR}/res/version_text.h
                COMMAND_ERROR_IS_FATAL ANY)

set(MIREL_WINDOWS_LINK_OPTIONS
    -static
    -static-libgcc
    -static-libstdc++
    -Wl,--major-os-version,4,--minor-os-version,0
    -Wl,--major-subsystem-version,4,--minor-subsystem-version,0)

# Nothing is trapped and one thread runs, so neither exceptions nor guarded statics are needed;
# without them the program is a fraction of the size.
set(MIREL_LEAN_OPTIONS -fno-exceptions -fno-rtti -fno-threadsafe-statics -ffunction-sections -fdata-sections)
target_compile_options(mirel_common PRIVATE ${MIREL_LEAN_OPTIONS})
target_compile_options(mirel_logic PRIVATE ${MIREL_LEAN_OPTIONS})

# The Win32 services that the program and its library share, compiled once.
add_library(mirel_win32_common OBJECT platform/win32/code_page.cpp platform/win32/directory_search.cpp
            platform/win32/full_path_into.cpp)
target_include_directories(mirel_win32_common PUBLIC ${CMAKE_SOURCE_DIR})
target_compile_options(mirel_win32_common PRIVATE -Wall -Wextra -Werror ${MIREL_LEAN_OPTIONS})

# The end-to-end tests' stand-in for Explorer.
# It compiles the link library's file functions in, to put their name comparison to the test.
add_executable(mireltest tests/wine/tool/mireltest.cpp linklib/file_system.cpp platform/win32/wide_functions.cpp
               platform/win32/system_message.cpp)
target_include_directories(mireltest PRIVATE ${CMAKE_SOURCE_DIR})
target_compile_options(mireltest PRIVATE -Wall -Wextra)
target_link_libraries(mireltest PRIVATE mirel_common mirel_win32_common ole32 shell32 shlwapi uuid gdi32 user32 advapi32)
target_link_options(mireltest PRIVATE -static -static-libgcc -static-libstdc++ -municode)
mirel_dated(mireltest)

# The 64-bit build (the windows64 preset): the stand-in, as a 64-bit Explorer runs the verb on
# 64-bit Windows, and MirelMenu.dll, the command of Windows 11's first context menu, which
# Explorer loads into its 64-bit COM surrogate. The program and its library stay 32-bit.
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    # One rule for every 64-bit program that ships (the handler, the registration program and its
    # custom action): built without exceptions or RTTI, so that nothing can throw across their
    # entries. The registration program and its custom action take their memory from the C++
    # library (its containers and new): an allocation that fails ends them, which the installers
    # count as a refusal; their C and C++ runtimes are linked in, so that they need only what
    # Windows has.
    function(mirel_shipped_64 target)
        target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR})
        target_compile_options(${target} PRIVATE -Wall -Wextra -Werror ${MIREL_LEAN_OPTIONS})
        target_link_options(${target} PRIVATE -static -static-libgcc -static-libstdc++ -Wl,--gc-sections -s)
        mirel_dated(${target})
    endfunction()
    # The handler, which Explorer's surrogate loads, has no C or C++ runtime at all (the same
    # source is built for ARM64 by scripts/build-arm64.sh): it imports only Windows' own libraries,
    # and its entry point is its own.
    add_library(MirelMenu SHARED menu/mirel_menu.cpp platform/win32/freestanding.cpp platform/win32/system_message.cpp
                menu/MirelMenu.def)
    target_include_directories(MirelMenu PRIVATE ${CMAKE_SOURCE_DIR})
    target_compile_definitions(MirelMenu PRIVATE _WIN32_WINNT=0x0A00)
    target_compile_options(MirelMenu PRIVATE -Wall -Wextra -Werror -fno-exceptions -fno-rtti -fno-threadsafe-statics
                           -fno-asynchronous-unwind-tables)
    target_link_options(MirelMenu PRIVATE -nostdlib -Wl,--entry,MirelMenuEntry -Wl,--gc-sections -s)
    target_link_libraries(MirelMenu PRIVATE kernel32 user32 ole32 shlwapi shell32 advapi32)
    set_target_properties(MirelMenu PROPERTIES PREFIX "" OUTPUT_NAME MirelMenu)
    mirel_dated(MirelMenu)
    # The tests' player of Explorer's part for the handler, built as the handler is, so that the
    # same cases run on x64 and on ARM64 (scripts/build-arm64.sh builds its ARM64 twin).
    add_executable(menutest tests/wine/tool/menutest.cpp platform/win32/freestanding.cpp)
    target_compile_definitions(menutest PRIVATE _WIN32_WINNT=0x0A00)
    target_compile_options(menutest PRIVATE -Wall -Wextra -fno-exceptions -fno-rtti -fno-threadsafe-statics)
    target_link_options(menutest PRIVATE -nostdlib -Wl,--entry,MenuTestEntry -mconsole)
    target_link_libraries(menutest PRIVATE kernel32 user32 shell32 ole32)
    # Windows 11's first menu registered through the deployment service itself: MirelRegister.exe
    # for the setup program, MirelAction.dll (a custom action) for the x64 package, the same code.
    target_compile_options(first_menu_registration PRIVATE ${MIREL_LEAN_OPTIONS})
    set(MIREL_FIRST_MENU_STEP_SOURCES menu/win32/first_menu_step.cpp menu/win32/package_manager.cpp
        menu/win32/accounts_hidden_verbs.cpp menu/win32/process_account.cpp menu/win32/system_text.cpp
        menu/win32/family_record.cpp platform/win32/system_message.cpp common/key_walk.cpp platform/win32/key_tree.cpp)
    function(mirel_first_menu_step target)
        target_link_libraries(${target} PRIVATE first_menu_registration runtimeobject ole32 advapi32 user32)
        mirel_shipped_64(${target})
    endfunction()
    # A program without a console of its own: the setup reads its standard output through a pipe,
    # and its status step, started by hand, answers in a box.
    add_executable(MirelRegister menu/first_menu_registrar.cpp menu/win32/status_facts.cpp ${MIREL_FIRST_MENU_STEP_SOURCES})
    target_link_libraries(MirelRegister PRIVATE shell32)
    target_link_options(MirelRegister PRIVATE -municode -Wl,--subsystem,windows)
    mirel_first_menu_step(MirelRegister)
    add_library(MirelAction SHARED menu/first_menu_action.cpp ${MIREL_FIRST_MENU_STEP_SOURCES})
    target_link_libraries(MirelAction PRIVATE msi)
    set_target_properties(MirelAction PROPERTIES PREFIX "" OUTPUT_NAME MirelAction)
    mirel_first_menu_step(MirelAction)
    # For the tests only: the program with a bound of three seconds a call and two more after its
    # cancel, for the call that does not end in time.
    add_executable(MirelRegister_quick menu/first_menu_registrar.cpp menu/win32/status_facts.cpp ${MIREL_FIRST_MENU_STEP_SOURCES})
    target_compile_definitions(MirelRegister_quick PRIVATE MIREL_DEPLOYMENT_WAIT_MS=3000 MIREL_DEPLOYMENT_CANCEL_WAIT_MS=2000)
    target_link_libraries(MirelRegister_quick PRIVATE shell32)
    target_link_options(MirelRegister_quick PRIVATE -municode -Wl,--subsystem,windows)
    set_target_properties(MirelRegister_quick PROPERTIES OUTPUT_NAME MirelRegister RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/quick)
    mirel_first_menu_step(MirelRegister_quick)
    # The tests' stand-in for Windows' deployment service, which Wine does not have.
    add_library(DeploymentStandIn SHARED tests/wine/tool/deployment_standin.cpp)
    target_include_directories(DeploymentStandIn PRIVATE ${CMAKE_SOURCE_DIR})
    target_compile_options(DeploymentStandIn PRIVATE -Wall -Wextra)
    target_link_libraries(DeploymentStandIn PRIVATE runtimeobject ole32 advapi32)
    target_link_options(DeploymentStandIn PRIVATE -static -static-libgcc -static-libstdc++)
    set_target_properties(DeploymentStandIn PROPERTIES PREFIX "" OUTPUT_NAME DeploymentStandIn)
    return()
endif()


set(MIREL_PLATFORM_SOURCES
    platform/win32/winmain.cpp
    platform/win32/argument_text.cpp
    platform/win32/full_path.cpp
    platform/win32/late_binding.cpp
    platform/win32/message_box.cpp
    platform/win32/probe.cpp
    platform/win32/registry.cpp
    platform/win32/runtime.cpp
    platform/win32/shell_link.cpp
    platform/win32/system_error.cpp
    platform/win32/system_message.cpp
    platform/win32/wide_functions.cpp
    platform/win32/windows_directory.cpp
    res/mirel.rc)

set(MIREL_LINK_LIBRARY_SOURCES
    linklib/vb5stkit.cpp
    linklib/file_system.cpp
    linklib/link_place.cpp
    platform/win32/wide_functions.cpp)

# mirel.exe, aware of Terminal Services: on a shared server GetWindowsDirectory then names the
# system's Windows directory, where the program lies and where its installers write the verb,
# rather than a private one for each user.
function(mirel_program target)
    add_executable(${target} WIN32 ${MIREL_PLATFORM_SOURCES})
    target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}/res)
    target_link_libraries(${target} PRIVATE mirel_logic mirel_win32_common)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Werror -Wcast-function-type ${MIREL_LEAN_OPTIONS})
    target_link_options(${target} PRIVATE ${MIREL_WINDOWS_LINK_OPTIONS} -Wl,--subsystem,windows:4.0 -Wl,--tsaware
                        -Wl,--gc-sections -s)
endfunction()

# Vb5stkit.dll, our own, exporting its entries undecorated for stdcall callers. It allocates
# nothing and throws nothing, so it needs none of the C++ library's machinery.
function(mirel_link_library target)
    add_library(${target} SHARED ${MIREL_LINK_LIBRARY_SOURCES} linklib/vb5stkit.rc)
    target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}/res)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Werror -Wcast-function-type ${MIREL_LEAN_OPTIONS})
    target_link_libraries(${target} PRIVATE mirel_common mirel_win32_common ole32 shell32 uuid)
    target_link_options(${target} PRIVATE ${MIREL_WINDOWS_LINK_OPTIONS} -Wl,--kill-at -Wl,--gc-sections -s)
    set_target_properties(${target} PROPERTIES PREFIX "" OUTPUT_NAME Vb5stkit)
endfunction()

mirel_program(mirel)
mirel_link_library(Vb5stkit)
mirel_dated(mirel Vb5stkit)

# MirelSetup.dll, the plug-in that the setup, its uninstaller and the Windows Installer packages
# carry: what they apply of Windows' rules (removals waiting for the restart taken back, the
# account's verb taken away without following a link, a held file waited out or set aside, the
# system's text for an error). 32-bit, with no C or C++ runtime at all (the setup loads it on
# Windows 2000 and later).
add_library(MirelSetup SHARED setup/win32/mirel_setup.cpp setup/setup_rules.cpp common/key_walk.cpp
            pending/pending_removals.cpp platform/win32/key_tree.cpp platform/win32/file_removal.cpp
            platform/win32/system_message.cpp platform/win32/freestanding.cpp setup/win32/MirelSetup.def)
target_include_directories(MirelSetup PRIVATE ${CMAKE_SOURCE_DIR})
target_compile_options(MirelSetup PRIVATE -Wall -Wextra -Werror ${MIREL_LEAN_OPTIONS})
target_link_options(MirelSetup PRIVATE -nostdlib -Wl,--entry,_MirelSetupEntry@12 -Wl,--gc-sections -s
                    -Wl,--major-os-version,5,--minor-os-version,0 -Wl,--major-subsystem-version,5,--minor-subsystem-version,0)
target_link_libraries(MirelSetup PRIVATE kernel32 advapi32 msi)
set_target_properties(MirelSetup PROPERTIES PREFIX "" OUTPUT_NAME MirelSetup)
mirel_dated(MirelSetup)

# For the tests only: both files as Windows 95, 98 and Me run them, every platform call on its
# narrow branch, so that the narrow branch runs under Wine, which has the wide functions too.
mirel_program(mirel_narrow)
mirel_link_library(Vb5stkit_narrow)
foreach(target mirel_narrow Vb5stkit_narrow)
    target_compile_definitions(${target} PRIVATE MIREL_NARROW_ONLY)
    set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/narrow)
endforeach()
set_target_properties(mirel_narrow PROPERTIES OUTPUT_NAME mirel)
mirel_dated(mirel_narrow Vb5stkit_narrow)

# A library planted where the program must never look for its own.
add_library(planted SHARED tests/wine/planted/planted.cpp)
target_link_options(planted PRIVATE -static -static-libgcc -Wl,--kill-at)
set_target_properties(planted PROPERTIES PREFIX "" OUTPUT_NAME Vb5stkit
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/planted RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/planted)

# The benchmark's yardsticks: the same job done by the least program that can do it.
add_executable(floor WIN32 bench/floor.cpp bench/floor.rc)
add_executable(floor_question WIN32 bench/floor.cpp bench/floor.rc)
target_compile_definitions(floor_question PRIVATE FLOOR_WITH_QUESTION)
add_executable(floor_link WIN32 bench/floor.cpp bench/floor.rc)
target_compile_definitions(floor_link PRIVATE FLOOR_WITH_LINK)
target_link_libraries(floor_link PRIVATE ole32 shell32 uuid)
add_executable(nothing WIN32 bench/nothing.cpp)
foreach(target floor floor_question floor_link nothing)
    target_compile_options(${target} PRIVATE -finput-charset=UTF-8 -fexec-charset=CP932)
    target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}/res)
    target_link_options(${target} PRIVATE ${MIREL_WINDOWS_LINK_OPTIONS} -s)
    set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
endforeach()

# What ships: the program and its library, into dist/ (the windows preset's install prefix).
install(TARGETS mirel Vb5stkit RUNTIME DESTINATION . LIBRARY DESTINATION .)
