# windows_page_hosts(): the hosts of docs/windows-hosts.md, built, given the
# DLLs that the page lists and run under wine, by the page's own blocks run
# as they stand. The page's variables: VELLPUBLIC (the checkout), PREFIX
# (the installed package) and QT (Qt for mingw, HOST_PREFIX_PATH); its
# myhost/ holds the README's CMake lines around examples/host/main.cpp.
function(windows_page_hosts)
    set(page ${SOURCE_DIR}/docs/windows-hosts.md)
    set(dir ${WORK_DIR}/windowshosts)
    file(MAKE_DIRECTORY ${dir}/myhost ${dir}/myhost-build)
    doc_block(lines ${SOURCE_DIR}/README.md cmake)
    configure_file(${SOURCE_DIR}/examples/host/main.cpp ${dir}/myhost/main.cpp COPYONLY)
    file(WRITE ${dir}/myhost/CMakeLists.txt "cmake_minimum_required(VERSION 3.16)\nproject(myhost LANGUAGES CXX)\n"
        "add_executable(myhost main.cpp)\n${lines}")

    set(ENV{VELLPUBLIC} ${SOURCE_DIR})
    set(ENV{PREFIX} ${PREFIX})
    set(ENV{QT} ${HOST_PREFIX_PATH})
    # Only what the page ships: no DLL folder on wine's search path.
    unset(ENV{WINEPATH})
    unset(ENV{CMAKE_PREFIX_PATH})
    set(ENV{WINEDEBUG} -all)
    foreach(block windows-cmake windows-pkg-config windows-ship)
        doc_block(commands ${page} ${block})
        run(IN ${dir} sh -e -c "${commands}")
    endforeach()
    doc_block(commands ${page} windows-run)
    string(STRIP "${commands}" commands)
    string(REPLACE "\n" ";" commands "${commands}")
    foreach(command IN LISTS commands)
        run(IN ${dir} sh -e -c "${command}")
        check_host_output("${command}" "${LAST_OUTPUT}")
    endforeach()
endfunction()
