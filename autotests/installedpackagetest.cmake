# Installs the build tree into a scratch prefix, checks what the installed
# files say, then builds and runs the hosts that the README (and, for the
# Windows build, docs/windows-hosts.md) describes against the installed
# package only, as those pages write them: with CMake (HOST_BUILD=cmake, the
# default: the example host, the README's lines and its pkg-config command
# line), or with qmake (HOST_BUILD=qmake, QMAKE naming the program).
foreach(var BUILD_DIR SOURCE_DIR WORK_DIR LIBDIR VERSION PACKAGE)
    if(NOT DEFINED ${var})
        message(FATAL_ERROR "${var} is not set")
    endif()
endforeach()
if(NOT HOST_BUILD)
    set(HOST_BUILD cmake)
endif()
if(HOST_BUILD STREQUAL "cmake" AND NOT DEFINED GENERATOR)
    message(FATAL_ERROR "GENERATOR is not set")
endif()
if(HOST_BUILD STREQUAL "qmake" AND NOT DEFINED MKSPECS_DIR)
    message(FATAL_ERROR "MKSPECS_DIR is not set")
endif()
if(HOST_BUILD STREQUAL "qmake" AND NOT EXISTS "${QMAKE}")
    # ctest reads this line as a skip.
    message("Skipped: no qmake ('${QMAKE}')")
    return()
endif()

include(${CMAKE_CURRENT_LIST_DIR}/installedhosts.cmake)

set(PREFIX ${WORK_DIR}/prefix)
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
install_tree(${BUILD_DIR} ${PREFIX})

foreach(header vellpublic.h qpublicdata.h vellpublic_export.h publicstrings.h vellpublic_version.h)
    if(NOT EXISTS ${PREFIX}/include/${PACKAGE}/${header})
        message(FATAL_ERROR "header ${header} was not installed")
    endif()
endforeach()
# The API reference, where the build made it: the HTML under the package's
# own name, and the .qch where qhelpgenerator was found.
string(TOLOWER "${PACKAGE}" packagelower)
if(EXISTS ${BUILD_DIR}/docs/html/index.html AND NOT EXISTS ${PREFIX}/share/doc/${packagelower}/html/index.html)
    message(FATAL_ERROR "the API reference was built but not installed to share/doc/${packagelower}/html")
endif()
if(EXISTS ${BUILD_DIR}/docs/${PACKAGE}.qch AND NOT EXISTS ${PREFIX}/share/doc/qch/${PACKAGE}.qch)
    message(FATAL_ERROR "${PACKAGE}.qch was built but not installed to share/doc/qch")
endif()
file(GLOB_RECURSE pcfiles ${PREFIX}/*/${PACKAGE}.pc)
if(NOT pcfiles STREQUAL "${PREFIX}/${LIBDIR}/pkgconfig/${PACKAGE}.pc")
    message(FATAL_ERROR "${PACKAGE}.pc was not installed to ${LIBDIR}/pkgconfig: '${pcfiles}'")
endif()

if(HOST_BUILD STREQUAL "qmake")
    string(TOLOWER "modules/qt_${PACKAGE}.pri" pri)
    foreach(file ${pri} features/${packagelower}.prf)
        if(NOT EXISTS ${PREFIX}/${MKSPECS_DIR}/${file})
            message(FATAL_ERROR "${file} of the qmake module was not installed")
        endif()
    endforeach()
    qmake_host(${QMAKE})
    return()
endif()

check_installed_versions(${PACKAGE})
check_declared_dependencies(${PACKAGE})

if(DEFINED ENV{VELLPUBLIC_WINE_DLL_PATH})
    # Under wine the DLL comes from the package.
    set(ENV{VELLPUBLIC_WINE_DLL_PATH} "${PREFIX}/bin:$ENV{VELLPUBLIC_WINE_DLL_PATH}")
endif()

# A host that asks for the other Qt's package finds nothing here.
if(PACKAGE STREQUAL "VellPublic")
    set(otherpackage VellPublicQt6)
else()
    set(otherpackage VellPublic)
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR}/examples/host -B ${WORK_DIR}/otherhost -G ${GENERATOR}
        -DCMAKE_PREFIX_PATH=${PREFIX} -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF -DVELLPUBLIC_PACKAGE=${otherpackage}
        -DCMAKE_TOOLCHAIN_FILE=${HOST_TOOLCHAIN_FILE}
    RESULT_VARIABLE rc OUTPUT_QUIET ERROR_VARIABLE err)
if(rc EQUAL 0 OR NOT err MATCHES "${otherpackage}Config.cmake")
    message(FATAL_ERROR "a host asking for ${otherpackage} was configured against ${PACKAGE}:\n${err}")
endif()

# The example host, and the README's lines (HOST_RUNNER: the cross build's
# emulator, if any).
cmake_host(${SOURCE_DIR}/examples/host ${WORK_DIR}/host ${PACKAGE})
run(${HOST_RUNNER} ${HOST_PROGRAM})
check_host_output("the CMake host" "${LAST_OUTPUT}")
readme_cmake_host(${PACKAGE})

get_filename_component(pcdir ${pcfiles} DIRECTORY)
set(ENV{PKG_CONFIG_PATH} ${pcdir})
run(${PKG_CONFIG} --cflags-only-I ${PACKAGE})
string(REGEX MATCH "-I([^ \n]*/${PACKAGE})( |\n|$)" _ "${LAST_OUTPUT}")
if(NOT EXISTS "${CMAKE_MATCH_1}/vellpublic.h")
    message(FATAL_ERROR "pkg-config names no folder with vellpublic.h: ${LAST_OUTPUT}")
endif()
set(linkfile lib${PACKAGE}.so)
if(HOST_TOOLCHAIN_FILE MATCHES "mingw32")
    set(linkfile lib${PACKAGE}.dll.a) # the import library
endif()
run(${PKG_CONFIG} --libs-only-L --libs-only-l ${PACKAGE})
string(REGEX MATCH "-L([^ \n]*) " _ "${LAST_OUTPUT}")
if(NOT EXISTS "${CMAKE_MATCH_1}/${linkfile}" OR NOT LAST_OUTPUT MATCHES "-l${PACKAGE}( |$)")
    message(FATAL_ERROR "pkg-config names no folder with the library: ${LAST_OUTPUT}")
endif()

if(HOST_TOOLCHAIN_FILE MATCHES "mingw32")
    # The hosts of docs/windows-hosts.md, built and run under wine as it says.
    include(${CMAKE_CURRENT_LIST_DIR}/windowshosts.cmake)
    windows_page_hosts()
elseif(CMAKE_HOST_UNIX)
    # The README's pkg-config command line; the library lies outside the
    # loader's paths, so the host starts only with LD_LIBRARY_PATH (or, in
    # /usr/local, after ldconfig).
    readme_pkgconfig_host(${PACKAGE} ${pcdir})
endif()
