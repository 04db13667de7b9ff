# Writes one PUBLICSTRING(group, name) line per constant of publicstrings.h,
# in declaration order, so that tests can reach every constant by reference.
#   cmake -DHEADER=<publicstrings.h> -DOUTPUT=<file> -P publicstringsindex.cmake
foreach(var HEADER OUTPUT)
    if(NOT DEFINED ${var})
        message(FATAL_ERROR "${var} is not set")
    endif()
endforeach()

file(READ ${HEADER} text)
string(REGEX MATCHALL "namespace [A-Za-z0-9_]+\n{|inline const QString [A-Za-z0-9_]+" tokens "${text}")

set(group "")
set(lines "")
set(count 0)
foreach(token IN LISTS tokens)
    if(token MATCHES "^namespace ([A-Za-z0-9_]+)")
        set(group ${CMAKE_MATCH_1})
    elseif(token MATCHES "^inline const QString ([A-Za-z0-9_]+)")
        if(group STREQUAL "" OR group STREQUAL "PublicStrings")
            message(FATAL_ERROR "${HEADER}: ${CMAKE_MATCH_1} lies outside a group")
        endif()
        string(APPEND lines "PUBLICSTRING(${group}, ${CMAKE_MATCH_1})\n")
        math(EXPR count "${count} + 1")
    endif()
endforeach()

# Every definition must have been seen, whatever its layout.
string(REGEX MATCHALL "const QString [A-Za-z0-9_]+[ \n]*=" all "${text}")
list(LENGTH all defined)
if(count EQUAL 0 OR NOT count EQUAL defined)
    message(FATAL_ERROR "${HEADER}: indexed ${count} of ${defined} constants")
endif()

file(WRITE ${OUTPUT} "// Generated from ${HEADER}\n${lines}")
