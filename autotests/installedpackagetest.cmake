# Installs the build tree into a scratch prefix, then builds and runs a host
# project against the installed package only: with CMake (HOST_BUILD=cmake,
# the default) or with qmake (HOST_BUILD=qmake, QMAKE naming the program).
foreach(var BUILD_DIR HOST_SOURCE_DIR WORK_DIR LIBDIR VERSION PACKAGE)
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

# run([IN <folder>] <command...>)
function(run)
    cmake_parse_arguments(PARSE_ARGV 0 ARG "" "IN" "")
    if(NOT ARG_IN)
        set(ARG_IN ${WORK_DIR})
    endif()
    execute_process(COMMAND ${ARG_UNPARSED_ARGUMENTS} WORKING_DIRECTORY ${ARG_IN}
        RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "failed (${rc}): ${ARG_UNPARSED_ARGUMENTS}\n${out}\n${err}")
    endif()
    set(LAST_OUTPUT "${out}" PARENT_SCOPE)
endfunction()

# Builds examples/host/main.cpp with the flags that pkg-config gives and runs
# it without, then with, LD_LIBRARY_PATH.
function(pkgconfig_host)
    if(HOST_TOOLCHAIN_FILE)
        # A cross build (i386) reads its Qt's .pc files from the multiarch folder.
        include(${HOST_TOOLCHAIN_FILE})
        set(ENV{PKG_CONFIG_LIBDIR} "/usr/lib/${CMAKE_LIBRARY_ARCHITECTURE}/pkgconfig:/usr/share/pkgconfig")
    endif()
    run(${PKG_CONFIG} --cflags --libs ${PACKAGE})
    separate_arguments(pcflags UNIX_COMMAND "${LAST_OUTPUT}")
    separate_arguments(extraflags UNIX_COMMAND "${flags}")
    set(compiler c++)
    if(HOST_CXX_COMPILER)
        set(compiler ${HOST_CXX_COMPILER})
    endif()
    set(pchost ${WORK_DIR}/pkgconfighost)
    # -fPIC: Qt's headers demand it of code built without CMake.
    run(${compiler} -std=c++17 -fPIC ${extraflags} ${HOST_SOURCE_DIR}/main.cpp ${pcflags} -o ${pchost})

    execute_process(COMMAND ldconfig -p OUTPUT_VARIABLE cache ERROR_QUIET)
    if(NOT cache MATCHES "lib${PACKAGE}\\.so\\.")
        execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=LD_LIBRARY_PATH ${pchost}
            RESULT_VARIABLE rc OUTPUT_QUIET ERROR_VARIABLE err)
        if(rc EQUAL 0 OR NOT err MATCHES "lib${PACKAGE}\\.so\\.[0-9]+: cannot open shared object file")
            message(FATAL_ERROR "the pkg-config host started without LD_LIBRARY_PATH (${rc}), "
                "so the README's step is not needed:\n${err}")
        endif()
    endif()
    set(ENV{LD_LIBRARY_PATH} "${prefix}/${LIBDIR}:$ENV{LD_LIBRARY_PATH}")
    run(${pchost})
    check_host_output("the pkg-config host" "${LAST_OUTPUT}")
endfunction()

# What examples/host/main.cpp prints when it found the installed library.
function(check_host_output who output)
    string(REPLACE "\r\n" "\n" output "${output}") # Windows ends lines in CRLF
    if(NOT output MATCHES "^VellPublic ${VERSION}\n.*GetProjectDBType\\(VAS5\\): 12\n")
        message(FATAL_ERROR "${who} printed: ${output}")
    endif()
endfunction()

set(prefix ${WORK_DIR}/prefix)
set(hostbuild ${WORK_DIR}/host)
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${hostbuild})

run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})

foreach(header vellpublic.h qpublicdata.h vellpublic_export.h publicstrings.h vellpublic_version.h)
    if(NOT EXISTS ${prefix}/include/${PACKAGE}/${header})
        message(FATAL_ERROR "header ${header} was not installed")
    endif()
endforeach()
# The API reference, where the build made it: the HTML under the package's
# own name, and the .qch where qhelpgenerator was found.
string(TOLOWER "${PACKAGE}" packagelower)
if(EXISTS ${BUILD_DIR}/docs/html/index.html AND NOT EXISTS ${prefix}/share/doc/${packagelower}/html/index.html)
    message(FATAL_ERROR "the API reference was built but not installed to share/doc/${packagelower}/html")
endif()
if(EXISTS ${BUILD_DIR}/docs/${PACKAGE}.qch AND NOT EXISTS ${prefix}/share/doc/qch/${PACKAGE}.qch)
    message(FATAL_ERROR "${PACKAGE}.qch was built but not installed to share/doc/qch")
endif()
file(GLOB_RECURSE pcfiles ${prefix}/*/${PACKAGE}.pc)
if(NOT pcfiles)
    message(FATAL_ERROR "${PACKAGE}.pc was not installed")
endif()

# The host is built the way the library was: a sanitizer build of the
# library needs the sanitizers' runtime in the host too.
set(flags "${HOST_CXX_FLAGS}")
# A cross build (i386) hands its toolchain on, or the host would be built
# for the build machine and the library rejected.
if(HOST_CXX_COMPILER_TARGET)
    string(STRIP "${flags} --target=${HOST_CXX_COMPILER_TARGET}" flags)
endif()

if(HOST_BUILD STREQUAL "qmake")
    string(TOLOWER "modules/qt_${PACKAGE}.pri" pri)
    foreach(file ${pri} features/vellpublic.prf)
        if(NOT EXISTS ${prefix}/${MKSPECS_DIR}/${file})
            message(FATAL_ERROR "${file} of the qmake module was not installed")
        endif()
    endforeach()
    # As a host that asks for C++14 would: the module must still give C++17,
    # which publicstrings.h requires.
    set(qmakeflags CONFIG+=c++14)
    if(HOST_CXX_COMPILER)
        list(APPEND qmakeflags QMAKE_CXX=${HOST_CXX_COMPILER} QMAKE_LINK=${HOST_CXX_COMPILER})
    endif()
    if(flags)
        list(APPEND qmakeflags "QMAKE_CXXFLAGS+=${flags}" "QMAKE_LFLAGS+=${flags}")
    endif()
    # The host's project names nothing but QT += vellpublic; the prefix comes
    # from QMAKEPATH, the library at run time from LD_LIBRARY_PATH.
    set(ENV{QMAKEPATH} ${prefix})
    run(IN ${hostbuild} ${QMAKE} ${HOST_SOURCE_DIR}/host.pro ${qmakeflags})
    find_program(MAKE_PROGRAM NAMES make gmake REQUIRED)
    run(IN ${hostbuild} ${MAKE_PROGRAM})
    set(ENV{LD_LIBRARY_PATH} "${prefix}/${LIBDIR}:$ENV{LD_LIBRARY_PATH}")
else()
    set(hostflags)
    if(HOST_TOOLCHAIN_FILE)
        list(APPEND hostflags -DCMAKE_TOOLCHAIN_FILE=${HOST_TOOLCHAIN_FILE})
        # The cross build's Qt; under wine the DLL comes from the package.
        if(HOST_PREFIX_PATH)
            set(ENV{CMAKE_PREFIX_PATH} "${HOST_PREFIX_PATH}")
        endif()
        if(DEFINED ENV{VELLPUBLIC_WINE_DLL_PATH})
            set(ENV{VELLPUBLIC_WINE_DLL_PATH} "${prefix}/bin:$ENV{VELLPUBLIC_WINE_DLL_PATH}")
        endif()
    elseif(HOST_CXX_COMPILER)
        list(APPEND hostflags -DCMAKE_CXX_COMPILER=${HOST_CXX_COMPILER})
    endif()
    if(flags)
        list(APPEND hostflags "-DCMAKE_CXX_FLAGS=${flags}" "-DCMAKE_EXE_LINKER_FLAGS=${flags}")
    endif()
    # The host must find the library through the installed package alone.
    set(hostconfigure ${CMAKE_COMMAND} -S ${HOST_SOURCE_DIR} -G ${GENERATOR}
        -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF ${hostflags})

    # A host that asks for the other Qt's package finds nothing here.
    if(PACKAGE STREQUAL "VellPublic")
        set(otherpackage VellPublicQt6)
    else()
        set(otherpackage VellPublic)
    endif()
    execute_process(COMMAND ${hostconfigure} -B ${WORK_DIR}/otherhost -DVELLPUBLIC_PACKAGE=${otherpackage}
        RESULT_VARIABLE rc OUTPUT_QUIET ERROR_VARIABLE err)
    if(rc EQUAL 0 OR NOT err MATCHES "${otherpackage}Config.cmake")
        message(FATAL_ERROR "a host asking for ${otherpackage} was configured against ${PACKAGE}:\n${err}")
    endif()

    run(${hostconfigure} -B ${hostbuild} -DVELLPUBLIC_PACKAGE=${PACKAGE})
    run(${CMAKE_COMMAND} --build ${hostbuild})
endif()

find_program(host NAMES vellpublic-host vellpublic-host.exe PATHS ${hostbuild} NO_DEFAULT_PATH REQUIRED)
# HOST_RUNNER: the cross build's emulator, if any.
run(${HOST_RUNNER} ${host})
check_host_output("the ${HOST_BUILD} host" "${LAST_OUTPUT}")

if(HOST_BUILD STREQUAL "qmake")
    return()
endif()
find_program(PKG_CONFIG pkg-config)
if(PKG_CONFIG)
    list(GET pcfiles 0 pcfile)
    get_filename_component(pcdir ${pcfile} DIRECTORY)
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

    # The host as the README builds it, c++ with pkg-config's flags, and run
    # as it says: the library lies outside the loader's paths, so the host
    # starts only with LD_LIBRARY_PATH (or, in /usr/local, after ldconfig).
    # Windows and macOS find libraries otherwise; the mingw build stops here.
    if(CMAKE_HOST_UNIX AND NOT HOST_TOOLCHAIN_FILE MATCHES "mingw32")
        pkgconfig_host()
    endif()
endif()
