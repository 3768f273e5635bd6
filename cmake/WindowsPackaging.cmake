# The Windows installer, built by CPack's NSIS generator from the install
# rules (Debian's nsis package):
#
#   cmake --build build-windows && cd build-windows && cpack -G NSIS
#
# writes galbures-<version>-win64.exe. CPack's own script makes a 32-bit,
# English installer; NSIS.template.in beside this file, which CPack takes
# in its place, makes a 64-bit, French one.

set(GALBURES_FILE_VERSION ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}.0)

# A Windows layout: the program at the install folder's top, beside its
# licence as a text file Notepad opens (Windows' own line ends).
install(TARGETS galbures RUNTIME DESTINATION .)
configure_file(${PROJECT_SOURCE_DIR}/LICENSE ${CMAKE_CURRENT_BINARY_DIR}/LICENSE.txt
               @ONLY NEWLINE_STYLE WIN32)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/LICENSE.txt DESTINATION .)

set(CPACK_GENERATOR NSIS)
# The version block below is NSIS script with quotes of its own.
set(CPACK_VERBATIM_VARIABLES ON)
set(CPACK_PACKAGE_NAME galbures)
set(CPACK_PACKAGE_VENDOR Galbures)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Trace des galbures de différents diamètres")
set(CPACK_PACKAGE_INSTALL_DIRECTORY Galbures)
set(CPACK_PACKAGE_INSTALL_REGISTRY_KEY Galbures)
set(CPACK_PACKAGE_EXECUTABLES galbures Galbures)
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
# Not stripped again: the program is linked stripped (Windows.cmake), and
# strip would only write a new time stamp into it. The installer lays down
# the very galbures.exe the wine tests run.
set(CPACK_STRIP_FILES OFF)
set(CPACK_NSIS_PACKAGE_NAME Galbures)
set(CPACK_NSIS_DISPLAY_NAME Galbures)
set(CPACK_NSIS_MUI_ICON ${PROJECT_SOURCE_DIR}/resources/galbures.ico)
set(CPACK_NSIS_MUI_UNIICON ${PROJECT_SOURCE_DIR}/resources/galbures.ico)
set(CPACK_NSIS_INSTALLED_ICON_NAME galbures.exe)
set(CPACK_NSIS_UNINSTALL_NAME Uninstall)
set(CPACK_NSIS_COMPRESSOR "/SOLID lzma")
# The script and the texts it is given are UTF-8.
set(CPACK_NSIS_EXECUTABLE_PRE_ARGUMENTS -INPUTCHARSET UTF8)
list(PREPEND CMAKE_MODULE_PATH ${CMAKE_CURRENT_LIST_DIR})
# The installer's own version block, French like the program's: language
# 040C. CPack's installers are Unicode, for which NSIS writes the block's
# code page as 1200 (UTF-16) rather than 1252.
# The block also names the mutex the running program holds.
set(CPACK_NSIS_DEFINES [=[
  !define RUNNING_MUTEX "@GALBURES_RUNNING_MUTEX@"
  VIProductVersion "@GALBURES_FILE_VERSION@"
  VIFileVersion "@GALBURES_FILE_VERSION@"
  VIAddVersionKey /LANG=1036 "ProductName" "Galbures"
  VIAddVersionKey /LANG=1036 "FileDescription" "Trace des galbures de différents diamètres "
  VIAddVersionKey /LANG=1036 "Comments" "Permet la mesure de rayons de coubure visuellement"
  VIAddVersionKey /LANG=1036 "FileVersion" "@GALBURES_FILE_VERSION@"
  VIAddVersionKey /LANG=1036 "ProductVersion" "@GALBURES_FILE_VERSION@"
  VIAddVersionKey /LANG=1036 "LegalCopyright" "Licence MIT"
]=])
string(CONFIGURE "${CPACK_NSIS_DEFINES}" CPACK_NSIS_DEFINES @ONLY)

include(CPack)
