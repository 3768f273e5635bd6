# The Windows program, cross-built with mingw-w64 against a static Qt
# (scripts/build-windows.sh): one galbures.exe needing only system DLLs.
# Qt's print support stands in for CUPS and qpdf, which mingw lacks.

# Every program of the build lands in the build folder's top, static.
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
string(APPEND CMAKE_EXE_LINKER_FLAGS " -static")
# Stripped: the static Qt would otherwise carry its symbols along.
string(APPEND CMAKE_EXE_LINKER_FLAGS_RELEASE " -s")

option(GALBURES_BUILD_WINE_TESTS "Build the Windows test program run under wine" OFF)
