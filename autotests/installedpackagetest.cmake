# Installs the build tree into a scratch prefix, then configures, builds and
# runs a host project against the installed package only.
foreach(var BUILD_DIR HOST_SOURCE_DIR WORK_DIR GENERATOR)
    if(NOT DEFINED ${var})
        message(FATAL_ERROR "${var} is not set")
    endif()
endforeach()

function(run)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "failed (${rc}): ${ARGN}\n${out}\n${err}")
    endif()
    set(LAST_OUTPUT "${out}" PARENT_SCOPE)
endfunction()

set(prefix ${WORK_DIR}/prefix)
set(hostbuild ${WORK_DIR}/host)
file(REMOVE_RECURSE ${WORK_DIR})

run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})

foreach(header vellpublic.h qpublicdata.h vellpublic_export.h publicstrings.h)
    if(NOT EXISTS ${prefix}/include/VellPublic/${header})
        message(FATAL_ERROR "header ${header} was not installed")
    endif()
endforeach()
file(GLOB_RECURSE pcfiles ${prefix}/*/VellPublic.pc)
if(NOT pcfiles)
    message(FATAL_ERROR "VellPublic.pc was not installed")
endif()

# The host is built the way the library was: a sanitizer build of the
# library needs the sanitizers' runtime in the host too.
set(hostflags)
if(HOST_TOOLCHAIN_FILE)
    # A cross build: the host is built with the same toolchain and Qt, and
    # run with the same runner; the DLL comes from the installed package.
    list(APPEND hostflags -DCMAKE_TOOLCHAIN_FILE=${HOST_TOOLCHAIN_FILE})
    set(ENV{CMAKE_PREFIX_PATH} "${HOST_PREFIX_PATH}")
    if(DEFINED ENV{VELLPUBLIC_WINE_DLL_PATH})
        set(ENV{VELLPUBLIC_WINE_DLL_PATH} "${prefix}/bin:$ENV{VELLPUBLIC_WINE_DLL_PATH}")
    endif()
elseif(HOST_CXX_COMPILER)
    list(APPEND hostflags -DCMAKE_CXX_COMPILER=${HOST_CXX_COMPILER})
endif()
if(HOST_CXX_FLAGS)
    list(JOIN HOST_CXX_FLAGS " " flags)
    list(APPEND hostflags "-DCMAKE_CXX_FLAGS=${flags}" "-DCMAKE_EXE_LINKER_FLAGS=${flags}")
endif()

# The host must find the library through the installed package alone.
run(${CMAKE_COMMAND} -S ${HOST_SOURCE_DIR} -B ${hostbuild} -G ${GENERATOR}
    -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF ${hostflags})
run(${CMAKE_COMMAND} --build ${hostbuild})

find_program(host NAMES vellpublic-host vellpublic-host.exe PATHS ${hostbuild} NO_DEFAULT_PATH REQUIRED)
run(${HOST_RUNNER} ${host})
if(NOT LAST_OUTPUT MATCHES "GetProjectDBType\\(VAS5\\): ")
    message(FATAL_ERROR "the host printed: ${LAST_OUTPUT}")
endif()

find_program(PKG_CONFIG pkg-config)
if(PKG_CONFIG)
    list(GET pcfiles 0 pcfile)
    get_filename_component(pcdir ${pcfile} DIRECTORY)
    set(ENV{PKG_CONFIG_PATH} ${pcdir})
    run(${PKG_CONFIG} --cflags-only-I VellPublic)
    string(REGEX MATCH "-I([^ \n]*VellPublic)" _ "${LAST_OUTPUT}")
    if(NOT EXISTS "${CMAKE_MATCH_1}/vellpublic.h")
        message(FATAL_ERROR "pkg-config names no folder with vellpublic.h: ${LAST_OUTPUT}")
    endif()
    run(${PKG_CONFIG} --libs-only-L --libs-only-l VellPublic)
    string(REGEX MATCH "-L([^ \n]*) " _ "${LAST_OUTPUT}")
    if(HOST_TOOLCHAIN_FILE)
        set(linkfile libVellPublic.dll.a)
    else()
        set(linkfile libVellPublic.so)
    endif()
    if(NOT EXISTS "${CMAKE_MATCH_1}/${linkfile}" OR NOT LAST_OUTPUT MATCHES "-lVellPublic")
        message(FATAL_ERROR "pkg-config names no folder with the library: ${LAST_OUTPUT}")
    endif()
endif()
