# Cross-builds for 32-bit Windows with mingw-w64's posix thread model, the one
# Qt for mingw is built with (scripts/build-qt-mingw.sh): the two models ship
# runtime DLLs of the same names, so they cannot be mixed.
#
#   cmake -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-i686-w64-mingw32.cmake \
#         -DCMAKE_PREFIX_PATH=<Qt for mingw> ...
#
# Tests run under wine through CMAKE_CROSSCOMPILING_EMULATOR when it is found.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)

set(VELLPUBLIC_MINGW_TRIPLE i686-w64-mingw32)
find_program(CMAKE_C_COMPILER NAMES ${VELLPUBLIC_MINGW_TRIPLE}-gcc-posix REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${VELLPUBLIC_MINGW_TRIPLE}-g++-posix REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${VELLPUBLIC_MINGW_TRIPLE}-windres REQUIRED)

# Qt comes from CMAKE_PREFIX_PATH; everything else from the mingw sysroot.
set(CMAKE_FIND_ROOT_PATH /usr/${VELLPUBLIC_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)

find_program(VELLPUBLIC_WINE wine)
if(NOT CMAKE_CROSSCOMPILING_EMULATOR AND VELLPUBLIC_WINE)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run.sh)
endif()
