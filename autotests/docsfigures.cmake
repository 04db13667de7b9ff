# The figures that README.md and the pages of docs/ give about this tree,
# each beside the file of the tree that fixes it: a page that drifts from
# the code fails here. Measurements (times, memory, sizes of runs) are not
# checked: their pages name the command that measured them, and when.
#   cmake -DSOURCE_DIR=<checkout> -P docsfigures.cmake
cmake_policy(VERSION 3.16)
if(NOT DEFINED SOURCE_DIR)
    message(FATAL_ERROR "SOURCE_DIR is not set")
endif()

# figure(<variable> <file> <regex>): the first group of <regex> in <file>.
function(figure variable file regex)
    file(READ ${SOURCE_DIR}/${file} text)
    if(NOT text MATCHES "${regex}")
        message(FATAL_ERROR "${file} does not match '${regex}'")
    endif()
    set(${variable} "${CMAKE_MATCH_1}" PARENT_SCOPE)
endfunction()

# count(<variable> <file> <regex>): how often <regex> matches in <file>.
function(count variable file regex)
    file(READ ${SOURCE_DIR}/${file} text)
    string(REGEX MATCHALL "${regex}" matches "${text}")
    list(LENGTH matches n)
    set(${variable} ${n} PARENT_SCOPE)
endfunction()

set(failures "")
# stated(<page> <text>): the page says <text>, lines and runs of spaces
# read as one space.
function(stated page text)
    file(READ ${SOURCE_DIR}/${page} content)
    string(REGEX REPLACE "[ \n]+" " " content "${content}")
    string(FIND "${content}" "${text}" at)
    if(at EQUAL -1)
        set(failures "${failures}\n  ${page} does not say: ${text}" PARENT_SCOPE)
    else()
        message(STATUS "${page}: ${text}")
    endif()
endfunction()

set(words one two three four five six seven eight nine ten eleven twelve)

# The shared string constants, and which of them are QStringLiteral.
count(constants include/publicstrings.h "inline const QString [A-Za-z0-9_]+[ \n]*=")
count(literals include/publicstrings.h "inline const QString [A-Za-z0-9_]+[ \n]*=[ \n]*QStringLiteral")
math(EXPR others "${constants} - ${literals}")
stated(README.md "the suite's ${constants} shared string constants")
stated(docs/behaviour.md "The suite's ${constants} shared texts")
stated(docs/behaviour.md "${others} plain-ASCII texts cost one allocation each, the ${literals} `QStringLiteral` texts")

# What building needs.
figure(cmake CMakeLists.txt "cmake_minimum_required\\(VERSION ([0-9.]+)\\)")
figure(qt5 CMakeLists.txt "STREQUAL \"5\"\\)\n +set\\(VELLPUBLIC_QT_MIN_VERSION ([0-9.]+)\\)")
figure(qt6 CMakeLists.txt "STREQUAL \"6\"\\)\n +set\\(VELLPUBLIC_QT_MIN_VERSION ([0-9.]+)\\)")
figure(ecm CMakeLists.txt "find_package\\(ECM ([0-9.]+) ")
stated(README.md "It needs CMake ${cmake}, Qt ${qt5}")
stated(README.md "or Qt ${qt6}")
stated(README.md "Debian's `extra-cmake-modules` ${ecm}")
figure(major CMakeLists.txt "set\\(VELLPUBLIC_QT_MAJOR ([0-9]+) CACHE")
stated(docs/qt6.md "`VELLPUBLIC_QT_MAJOR` (${major} by default)")

# The test steps.
figure(seconds scripts/test.sh "\nfuzz_seconds=([0-9]+)\n")
stated(docs/testing.md "each libFuzzer target for ${seconds} seconds")
figure(threads autotests/concurrencytest.cpp "const int threadCount = ([0-9]+);")
math(EXPR index "${threads} - 1")
list(GET words ${index} threads)
stated(docs/testing.md "from ${threads} threads at once")

# The DLL as windowslayertest reads it.
figure(exports autotests/windowslayer/windowslayertest.py "\\+ MSVC_ONLY, ([0-9]+)\\)")
stated(docs/windows.md "against the ${exports} of an MSVC build")
figure(type autotests/windowslayer/windowslayertest.py "\nRT_MANIFEST = ([0-9]+)\n")
figure(language autotests/windowslayer/windowslayertest.py "\nLANG_EN_US = ([0-9]+)\n")
figure(id autotests/windowslayer/windowslayertest.py "manifests.directory.entries\\], \\[([0-9]+)\\]\\)")
stated(docs/windows.md "the manifest (type ${type}, id ${id}, language ${language},")

if(failures)
    message(FATAL_ERROR "pages that disagree with the tree:${failures}")
endif()
