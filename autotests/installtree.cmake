# install_tree(<build folder> <prefix> [FILES <variable>]): installs a build
# tree into a scratch prefix and leaves the tree's install_manifest.txt as it
# was. The uninstall target removes what that file lists, so it must keep
# naming what the user installed, not a test's prefix; the tests that
# install one tree take turns on it. FILES receives what was installed.
#
# As a script: cmake -DBUILD_DIR=<build folder> -DPREFIX=<prefix> -P installtree.cmake
cmake_policy(VERSION 3.16)

function(install_tree build prefix)
    cmake_parse_arguments(PARSE_ARGV 2 ARG "" "FILES" "")
    set(manifest ${build}/install_manifest.txt)
    file(LOCK ${build}/install_manifest.lock GUARD FUNCTION TIMEOUT 600)
    set(kept OFF)
    if(EXISTS ${manifest})
        file(READ ${manifest} saved)
        set(kept ON)
    endif()
    execute_process(COMMAND ${CMAKE_COMMAND} --install ${build} --prefix ${prefix}
        RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
    set(installed "")
    if(EXISTS ${manifest})
        file(STRINGS ${manifest} installed)
    endif()
    if(kept)
        file(WRITE ${manifest} "${saved}")
    else()
        file(REMOVE ${manifest})
    endif()
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "failed (${rc}): cmake --install ${build} --prefix ${prefix}\n${out}\n${err}")
    endif()
    if(ARG_FILES)
        set(${ARG_FILES} "${installed}" PARENT_SCOPE)
    endif()
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
    install_tree(${BUILD_DIR} ${PREFIX})
endif()
