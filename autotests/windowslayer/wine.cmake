# Tests of a Windows cross build run under wine (scripts/wine-run.sh as the
# cross-compiling emulator), in a prefix of this build, never the user's.
set(VELLPUBLIC_WINEPREFIX ${PROJECT_BINARY_DIR}/wineprefix CACHE PATH "wine prefix that the tests run in")
set(VELLPUBLIC_WINE_TESTS ON)

# The folders of the DLLs the programs need: Qt's, the compiler runtime's
# (libstdc++, libgcc, winpthread) and this build's.
get_target_property(_qtcore ${VELLPUBLIC_QT}::Core IMPORTED_LOCATION_RELEASE)
get_filename_component(_qtbin ${_qtcore} DIRECTORY)
set(VELLPUBLIC_WINE_DLL_PATH ${_qtbin})
foreach(_dll libstdc++-6.dll libwinpthread-1.dll)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${_dll}
        OUTPUT_VARIABLE _found OUTPUT_STRIP_TRAILING_WHITESPACE)
    get_filename_component(_dir ${_found} DIRECTORY)
    list(APPEND VELLPUBLIC_WINE_DLL_PATH ${_dir})
endforeach()
list(JOIN VELLPUBLIC_WINE_DLL_PATH ":" VELLPUBLIC_WINE_DLL_PATH)

# Gives every test of this folder the prefix and the DLL folders.
function(vellpublic_wine_environment)
    get_property(_tests DIRECTORY PROPERTY TESTS)
    set_property(TEST ${_tests} APPEND PROPERTY ENVIRONMENT
        WINEPREFIX=${VELLPUBLIC_WINEPREFIX}
        "VELLPUBLIC_WINE_DLL_PATH=$<TARGET_FILE_DIR:VellPublic>:${VELLPUBLIC_WINE_DLL_PATH}")
endfunction()
