# Cross-compiling for 64-bit Windows with Debian's mingw-w64 compilers, the
# posix thread model (std::thread and std::mutex need it).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(GALBURES_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${GALBURES_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${GALBURES_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${GALBURES_MINGW_TRIPLET}-windres)

# Libraries and headers from the target's tree only; build tools from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${GALBURES_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
