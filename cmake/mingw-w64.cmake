# Cross-compiling for Windows with Debian's mingw-w64 (its win32 thread model): the toolchain
# files name the processor and the target triple, and include this.
set(CMAKE_SYSTEM_NAME Windows)

set(CMAKE_C_COMPILER ${MIREL_MINGW_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${MIREL_MINGW_TRIPLE}-g++)
set(CMAKE_RC_COMPILER ${MIREL_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${MIREL_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
