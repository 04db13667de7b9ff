# Runs Doxygen on DOXYFILE and checks its verdict on the headers:
#   cmake -DDOXYGEN=<program> -DDOXYFILE=<file> -DEXPECT=<clean|undocumented> -P doxygencheck.cmake
# clean: Doxygen succeeds. undocumented: it fails, naming UndocumentedFunction.
execute_process(COMMAND ${DOXYGEN} ${DOXYFILE} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(EXPECT STREQUAL "clean")
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "Doxygen failed (${rc}):\n${out}\n${err}")
    endif()
elseif(EXPECT STREQUAL "undocumented")
    if(rc EQUAL 0 OR NOT err MATCHES "UndocumentedFunction[^\n]* is not documented")
        message(FATAL_ERROR "Doxygen let an undocumented name pass (${rc}):\n${out}\n${err}")
    endif()
else()
    message(FATAL_ERROR "EXPECT must be clean or undocumented")
endif()
