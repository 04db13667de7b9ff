# What the installed-package tests share: installing a tree, building and
# running the hosts that the README and docs/windows-hosts.md describe, as
# they write them, and checking what the installed files say. Included by
# installedpackagetest.cmake and uninstalltest.cmake, which set:
#   SOURCE_DIR      the checkout
#   WORK_DIR        a scratch folder of the test's own
#   LIBDIR          CMAKE_INSTALL_LIBDIR of the build
#   VERSION         the project's version
#   HOST_*          how the build compiles (compiler, target, toolchain, flags)
cmake_policy(VERSION 3.16)
include(${CMAKE_CURRENT_LIST_DIR}/installtree.cmake)
find_program(PKG_CONFIG pkg-config REQUIRED)

# run([IN <folder>] <command...>): fails the test when the command fails;
# LAST_OUTPUT holds what it printed.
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

# doc_block(<variable> <file> <name>): the fenced code block that follows the
# line "<!-- installedpackagetest: <name> -->" in a page, as the page writes it.
function(doc_block variable file name)
    file(READ ${file} text)
    string(FIND "${text}" "<!-- installedpackagetest: ${name} -->\n```" start)
    if(start EQUAL -1)
        message(FATAL_ERROR "${file} has no block marked '${name}'")
    endif()
    string(SUBSTRING "${text}" ${start} -1 text)
    string(FIND "${text}" "\n" end)
    math(EXPR end "${end} + 1")
    string(SUBSTRING "${text}" ${end} -1 text)
    string(FIND "${text}" "\n" end)
    math(EXPR end "${end} + 1")
    string(SUBSTRING "${text}" ${end} -1 text)
    string(FIND "${text}" "```" end)
    string(SUBSTRING "${text}" 0 ${end} text)
    set(${variable} "${text}" PARENT_SCOPE)
endfunction()

# The flags of a host built the way the library was: a sanitizer build needs
# the sanitizers' runtime in the host too, and a cross build (i386) its
# target, or the host would be built for the build machine.
set(HOST_FLAGS "${HOST_CXX_FLAGS}")
if(HOST_CXX_COMPILER_TARGET)
    string(STRIP "${HOST_FLAGS} --target=${HOST_CXX_COMPILER_TARGET}" HOST_FLAGS)
endif()

# What examples/host/main.cpp prints when it found the installed library.
function(check_host_output who output)
    string(REPLACE "\r\n" "\n" output "${output}") # Windows ends lines in CRLF
    if(NOT output MATCHES "^VellPublic ${VERSION}\n1001: [^\n]+\nGetProjectDBType\\(VAS5\\): 12\n"
        OR NOT output MATCHES "\nGetDBTypeByFile\\(site.kev4\\): 2\nDouble2String\\(2.50, 3\\): 2.5\n"
        OR NOT output MATCHES "\nworking folder made and removed: yes\n")
        message(FATAL_ERROR "${who} printed: ${output}")
    endif()
endfunction()

# cmake_host(<source> <build> <package>): configures and builds a CMake host
# against the prefix PREFIX alone; HOST_PROGRAM names what it built.
function(cmake_host source build package)
    set(hostflags)
    if(HOST_TOOLCHAIN_FILE)
        list(APPEND hostflags -DCMAKE_TOOLCHAIN_FILE=${HOST_TOOLCHAIN_FILE})
        # The cross build's Qt.
        if(HOST_PREFIX_PATH)
            set(ENV{CMAKE_PREFIX_PATH} "${HOST_PREFIX_PATH}")
        endif()
    elseif(HOST_CXX_COMPILER)
        list(APPEND hostflags -DCMAKE_CXX_COMPILER=${HOST_CXX_COMPILER})
    endif()
    if(HOST_FLAGS)
        list(APPEND hostflags "-DCMAKE_CXX_FLAGS=${HOST_FLAGS}" "-DCMAKE_EXE_LINKER_FLAGS=${HOST_FLAGS}")
    endif()
    run(${CMAKE_COMMAND} -S ${source} -B ${build} -G ${GENERATOR} -DCMAKE_PREFIX_PATH=${PREFIX}
        -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF -DVELLPUBLIC_PACKAGE=${package} ${hostflags})
    run(${CMAKE_COMMAND} --build ${build})
    find_program(program NAMES vellpublic-host vellpublic-host.exe myhost myhost.exe
        PATHS ${build} NO_DEFAULT_PATH NO_CACHE REQUIRED)
    set(HOST_PROGRAM ${program} PARENT_SCOPE)
endfunction()

# readme_cmake_host(<package>): the README's two lines in a project of their
# own around examples/host/main.cpp, which sets no C++ standard: the package
# must bring C++17. Built into WORK_DIR/readmehost.
function(readme_cmake_host package)
    doc_block(lines ${SOURCE_DIR}/README.md cmake)
    # "VellPublicQt6 for the Qt 6 build", as the README's comment says.
    string(REPLACE "find_package(VellPublic " "find_package(${package} " lines "${lines}")
    set(source ${WORK_DIR}/readmehost-source)
    file(MAKE_DIRECTORY ${source})
    configure_file(${SOURCE_DIR}/examples/host/main.cpp ${source}/main.cpp COPYONLY)
    file(WRITE ${source}/CMakeLists.txt "cmake_minimum_required(VERSION 3.16)\nproject(myhost LANGUAGES CXX)\n"
        "add_executable(myhost main.cpp)\n${lines}")
    cmake_host(${source} ${WORK_DIR}/readmehost ${package})
    run(IN ${WORK_DIR} ${HOST_RUNNER} ${HOST_PROGRAM})
    check_host_output("the README's CMake host" "${LAST_OUTPUT}")
endfunction()

# readme_pkgconfig_host(<package> <pc folder>): examples/host/main.cpp built
# by the README's command line and run as it says, without and then with
# LD_LIBRARY_PATH. Only the compiler of a cross or sanitizer build, the
# package's name and the prefix are put in.
function(readme_pkgconfig_host package pcdir)
    set(ENV{PKG_CONFIG_PATH} ${pcdir})
    if(HOST_TOOLCHAIN_FILE)
        # A cross build (i386) reads its Qt's .pc files from the multiarch folder.
        include(${HOST_TOOLCHAIN_FILE})
        set(ENV{PKG_CONFIG_LIBDIR} "/usr/lib/${CMAKE_LIBRARY_ARCHITECTURE}/pkgconfig:/usr/share/pkgconfig")
    endif()
    set(hostdir ${WORK_DIR}/pkgconfighost)
    file(MAKE_DIRECTORY ${hostdir})
    configure_file(${SOURCE_DIR}/examples/host/main.cpp ${hostdir}/main.cpp COPYONLY)

    doc_block(build ${SOURCE_DIR}/README.md pkg-config)
    string(REPLACE "--libs VellPublic)" "--libs ${package})" build "${build}")
    if(HOST_CXX_COMPILER OR HOST_FLAGS)
        set(compiler c++)
        if(HOST_CXX_COMPILER)
            set(compiler ${HOST_CXX_COMPILER})
        endif()
        string(REGEX REPLACE "^c\\+\\+ " "${compiler} ${HOST_FLAGS} " build "${build}")
    endif()
    run(IN ${hostdir} sh -e -c "${build}")

    execute_process(COMMAND ldconfig -p OUTPUT_VARIABLE cache ERROR_QUIET)
    if(NOT cache MATCHES "lib${package}\\.so\\.")
        execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=LD_LIBRARY_PATH ${hostdir}/myhost
            RESULT_VARIABLE rc OUTPUT_QUIET ERROR_VARIABLE err)
        # The README's words: this error, exit 127.
        if(NOT rc EQUAL 127 OR NOT err MATCHES "lib${package}\\.so\\.[0-9]+: cannot open shared object file")
            message(FATAL_ERROR "the pkg-config host started without LD_LIBRARY_PATH (${rc}), "
                "so the README's step is not needed:\n${err}")
        endif()
    endif()
    doc_block(start ${SOURCE_DIR}/README.md pkg-config-run)
    string(REPLACE "/opt/vellpublic/lib" "${PREFIX}/${LIBDIR}" start "${start}")
    run(IN ${hostdir} sh -e -c "${start}")
    check_host_output("the README's pkg-config host" "${LAST_OUTPUT}")
endfunction()

# qmake_host(<qmake>): examples/host/host.pro, whose one line about the
# library is the README's, built with QMAKEPATH naming the prefix as the
# README says, and run with LD_LIBRARY_PATH.
function(qmake_host qmake)
    doc_block(line ${SOURCE_DIR}/README.md qmake)
    string(STRIP "${line}" line)
    file(STRINGS ${SOURCE_DIR}/examples/host/host.pro project)
    if(NOT line IN_LIST project)
        message(FATAL_ERROR "examples/host/host.pro does not hold the README's qmake line: ${line}")
    endif()
    # As a host that asks for C++14 would: the module must still give C++17,
    # which publicstrings.h requires.
    set(qmakeflags CONFIG+=c++14)
    if(HOST_CXX_COMPILER)
        list(APPEND qmakeflags QMAKE_CXX=${HOST_CXX_COMPILER} QMAKE_LINK=${HOST_CXX_COMPILER})
    endif()
    if(HOST_FLAGS)
        list(APPEND qmakeflags "QMAKE_CXXFLAGS+=${HOST_FLAGS}" "QMAKE_LFLAGS+=${HOST_FLAGS}")
    endif()
    set(hostbuild ${WORK_DIR}/qmakehost)
    file(MAKE_DIRECTORY ${hostbuild})
    set(ENV{QMAKEPATH} ${PREFIX})
    run(IN ${hostbuild} ${qmake} ${SOURCE_DIR}/examples/host/host.pro ${qmakeflags})
    find_program(MAKE_PROGRAM NAMES make gmake REQUIRED)
    run(IN ${hostbuild} ${MAKE_PROGRAM})
    set(ENV{LD_LIBRARY_PATH} "${PREFIX}/${LIBDIR}:$ENV{LD_LIBRARY_PATH}")
    run(IN ${hostbuild} ${hostbuild}/vellpublic-host)
    check_host_output("the qmake host" "${LAST_OUTPUT}")
endfunction()

# check_installed_versions(<package>): every installed file that names the
# version names VERSION, and so does the newest section of CHANGES.
function(check_installed_versions package)
    file(STRINGS ${SOURCE_DIR}/CHANGES changes REGEX "^VellPublic [0-9]+\\.[0-9]+\\.[0-9]+ \\(")
    list(GET changes 0 newest)
    if(NOT newest MATCHES "^VellPublic ${VERSION} \\(")
        message(FATAL_ERROR "the newest section of CHANGES is '${newest}', not ${VERSION}")
    endif()
    foreach(section IN LISTS changes)
        if(NOT section MATCHES "^VellPublic [0-9.]+ \\(([1-9]|[12][0-9]|3[01]) [A-Z][a-z]+ 20[0-9][0-9]\\)$"
            AND NOT section MATCHES "^VellPublic ${VERSION} \\(not released yet\\)$")
            message(FATAL_ERROR "a release of CHANGES without its date: '${section}'")
        endif()
    endforeach()

    # As find_package(<package> <VERSION>) asks it.
    set(PACKAGE_FIND_VERSION ${VERSION})
    string(REGEX MATCH "^[0-9]+" PACKAGE_FIND_VERSION_MAJOR "${VERSION}")
    include(${PREFIX}/${LIBDIR}/cmake/${package}/${package}ConfigVersion.cmake)
    if(NOT PACKAGE_VERSION STREQUAL VERSION OR NOT PACKAGE_VERSION_EXACT)
        message(FATAL_ERROR "${package}ConfigVersion.cmake says ${PACKAGE_VERSION}")
    endif()

    file(STRINGS ${PREFIX}/include/${package}/vellpublic_version.h header REGEX "VELLPUBLIC_VERSION_STRING")
    if(NOT header MATCHES "\"${VERSION}\"")
        message(FATAL_ERROR "vellpublic_version.h says: ${header}")
    endif()

    string(TOLOWER "${package}" lower)
    file(GLOB_RECURSE pri ${PREFIX}/*/qt_${lower}.pri)
    file(STRINGS ${pri} pri REGEX "QT\\.vellpublic\\.VERSION")
    if(NOT pri MATCHES "= ${VERSION}$")
        message(FATAL_ERROR "qt_${lower}.pri says: ${pri}")
    endif()

    file(GLOB_RECURSE pc ${PREFIX}/*/${package}.pc)
    get_filename_component(pcdir "${pc}" DIRECTORY)
    set(ENV{PKG_CONFIG_PATH} ${pcdir})
    run(${PKG_CONFIG} --modversion ${package})
    if(NOT LAST_OUTPUT STREQUAL "${VERSION}\n")
        message(FATAL_ERROR "${package}.pc says: ${LAST_OUTPUT}")
    endif()

    if(EXISTS ${PREFIX}/${LIBDIR}/lib${package}.so.${VERSION})
    elseif(NOT EXISTS ${PREFIX}/bin/${package}.dll)
        message(FATAL_ERROR "neither lib${package}.so.${VERSION} nor ${package}.dll was installed")
    endif()

    find_program(tool NAMES ${lower} ${lower}.exe PATHS ${PREFIX}/bin NO_DEFAULT_PATH NO_CACHE)
    if(tool)
        run(${HOST_RUNNER} ${tool} --version)
        string(REPLACE "\r\n" "\n" out "${LAST_OUTPUT}")
        if(NOT out MATCHES "^${lower} ${VERSION} \\(Qt [0-9.]+\\)\n$")
            message(FATAL_ERROR "${lower} --version says: ${LAST_OUTPUT}")
        endif()
    endif()
    if(EXISTS ${PREFIX}/share/man/man1/${lower}.1)
        file(STRINGS ${PREFIX}/share/man/man1/${lower}.1 th REGEX "^\\.TH ")
        if(NOT th MATCHES "\"VellPublic ${VERSION}\"")
            message(FATAL_ERROR "the manual page says: ${th}")
        endif()
    endif()
endfunction()

# check_declared_dependencies(<package>): the CMake package finds, and the
# .pc requires privately, the packages of PRIVATE_DEPENDENCIES (separated by
# ","), and no other.
function(check_declared_dependencies package)
    string(REPLACE "," ";" wanted "${PRIVATE_DEPENDENCIES}")
    file(STRINGS ${PREFIX}/${LIBDIR}/cmake/${package}/${package}Config.cmake config REGEX "^foreach\\(")
    string(REGEX REPLACE "^foreach\\(_vellpublic_dependency ?(.*)\\)$" "\\1" declared "${config}")
    separate_arguments(declared UNIX_COMMAND "${declared}")
    if(NOT declared STREQUAL wanted)
        message(FATAL_ERROR "${package}Config.cmake finds '${declared}', not '${wanted}'")
    endif()
    run(${PKG_CONFIG} --print-requires-private ${package})
    string(REGEX REPLACE " >= [0-9.]+" "" required "${LAST_OUTPUT}")
    string(STRIP "${required}" required)
    string(REPLACE "\n" ";" required "${required}")
    if(NOT required STREQUAL wanted)
        message(FATAL_ERROR "${package}.pc requires privately '${LAST_OUTPUT}', not '${wanted}'")
    endif()
endfunction()
