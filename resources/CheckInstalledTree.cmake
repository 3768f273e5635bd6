# Installs the desktop_integration component into TREE and validates it.
# Run by CTest with -DBUILD_DIR -DTREE -DAPPSTREAMCLI -DDESKTOP_FILE_VALIDATE
# -DAPP_ID -DDATADIR.

file(REMOVE_RECURSE ${TREE})
execute_process(
    COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --component desktop_integration --prefix ${TREE}
    RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "cmake --install failed")
endif()

set(share ${TREE}/${DATADIR})
foreach(installed
        applications/${APP_ID}.desktop
        metainfo/${APP_ID}.metainfo.xml
        icons/hicolor/scalable/apps/${APP_ID}.svg
        icons/hicolor/32x32/apps/${APP_ID}.png)
    if(NOT EXISTS ${share}/${installed})
        message(FATAL_ERROR "not installed: ${DATADIR}/${installed}")
    endif()
endforeach()

execute_process(COMMAND ${DESKTOP_FILE_VALIDATE} ${share}/applications/${APP_ID}.desktop
                RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "desktop-file-validate failed on the installed entry")
endif()

execute_process(COMMAND ${APPSTREAMCLI} validate-tree --no-net --strict ${TREE} RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "appstreamcli validate-tree failed")
endif()
