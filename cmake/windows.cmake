# The Windows program: 32-bit, GUI subsystem, for Windows 4.0 and later, with its C and C++
# runtimes linked in so that it needs only what Windows itself has.
enable_language(RC)

set(MIREL_WINDOWS_LINK_OPTIONS
    -static
    -static-libgcc
    -static-libstdc++
    -Wl,--major-os-version,4,--minor-os-version,0
    -Wl,--major-subsystem-version,4,--minor-subsystem-version,0)

add_executable(mirel WIN32
    app/winmain.cpp
    platform/win32/argument_text.cpp
    platform/win32/late_binding.cpp
    platform/win32/message_box.cpp
    platform/win32/probe.cpp
    platform/win32/registry.cpp
    platform/win32/shell_link.cpp
    platform/win32/text.cpp
    platform/win32/windows_directory.cpp
    res/mirel.rc)
target_link_libraries(mirel PRIVATE mirel_logic)
target_compile_options(mirel PRIVATE -Wall -Wextra -Werror -Wcast-function-type)
target_link_options(mirel PRIVATE ${MIREL_WINDOWS_LINK_OPTIONS} -Wl,--subsystem,windows:4.0 -s)
set_target_properties(mirel PROPERTIES OUTPUT_NAME mirel)
