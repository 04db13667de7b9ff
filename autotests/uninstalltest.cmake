# The Qt 5 and Qt 6 builds in one prefix, and one of them uninstalled: this
# build (PACKAGE, Qt 6) and a Qt 5 build of the same tree, made here without
# its tests, are installed into one prefix; they must share no file; then
# the Qt 5 build's uninstall target runs, which must remove every file it
# installed and nothing else, and this build's CMake, pkg-config and qmake
# hosts must still build and run.
foreach(var BUILD_DIR SOURCE_DIR WORK_DIR LIBDIR VERSION PACKAGE GENERATOR MKSPECS_DIR)
    if(NOT DEFINED ${var})
        message(FATAL_ERROR "${var} is not set")
    endif()
endforeach()
include(${CMAKE_CURRENT_LIST_DIR}/installedhosts.cmake)

set(PREFIX ${WORK_DIR}/prefix)
set(other ${WORK_DIR}/qt5-build)
file(REMOVE_RECURSE ${PREFIX} ${WORK_DIR}/host ${WORK_DIR}/readmehost ${WORK_DIR}/pkgconfighost ${WORK_DIR}/qmakehost)
file(MAKE_DIRECTORY ${WORK_DIR})

# The Qt 5 build keeps its folder from one run to the next, so that only the
# first run builds it all.
run(${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${other} -G ${GENERATOR} -DCMAKE_BUILD_TYPE=Release
    -DVELLPUBLIC_QT_MAJOR=5 -DBUILD_TESTING=OFF)
run(${CMAKE_COMMAND} --build ${other} --parallel 2)

install_tree(${BUILD_DIR} ${PREFIX} FILES mine)
run(${CMAKE_COMMAND} --install ${other} --prefix ${PREFIX})
file(STRINGS ${other}/install_manifest.txt theirs)
if(NOT mine OR NOT theirs)
    message(FATAL_ERROR "an install listed no file: '${mine}' '${theirs}'")
endif()
set(shared "")
foreach(file IN LISTS mine)
    if(file IN_LIST theirs)
        list(APPEND shared ${file})
    endif()
endforeach()
if(shared)
    message(FATAL_ERROR "the Qt 5 and Qt 6 builds both install: ${shared}")
endif()

run(${CMAKE_COMMAND} --build ${other} --target uninstall)
foreach(file IN LISTS theirs)
    if(EXISTS ${file} OR IS_SYMLINK ${file})
        message(FATAL_ERROR "uninstall left ${file}")
    endif()
endforeach()
foreach(file IN LISTS mine)
    if(NOT EXISTS ${file} AND NOT IS_SYMLINK ${file})
        message(FATAL_ERROR "uninstalling the Qt 5 build removed ${file} of the Qt 6 build")
    endif()
endforeach()

cmake_host(${SOURCE_DIR}/examples/host ${WORK_DIR}/host ${PACKAGE})
run(${HOST_PROGRAM})
check_host_output("the CMake host" "${LAST_OUTPUT}")
readme_cmake_host(${PACKAGE})
readme_pkgconfig_host(${PACKAGE} ${PREFIX}/${LIBDIR}/pkgconfig)
if(NOT EXISTS "${QMAKE}")
    message(FATAL_ERROR "no qmake for the qmake host ('${QMAKE}')")
endif()
qmake_host(${QMAKE})
