# Runs Doxygen on DOXYFILE and checks its verdict on the headers:
#   cmake -DDOXYGEN=<program> -DDOXYFILE=<file> -DXML_DIR=<its xml folder>
#         -DEXPECT=<clean|undocumented|undocumented-namespace> -P doxygencheck.cmake
# Doxygen fails on an undocumented function or class, but drops an
# undocumented namespace from the reference without a word, and with it
# everything inside; its XML output still lists the namespace, which is how
# this check finds one. clean: Doxygen succeeds and every namespace has a
# description. undocumented: Doxygen fails, naming UndocumentedFunction.
# undocumented-namespace: the check fails, naming UndocumentedNamespace.
cmake_policy(VERSION 3.16)

execute_process(COMMAND ${DOXYGEN} ${DOXYFILE} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)

# The namespaces whose XML holds neither a brief nor a detailed description.
set(missing "")
file(GLOB namespacefiles ${XML_DIR}/namespace*.xml)
foreach(file ${namespacefiles})
    file(READ ${file} xml)
    string(REGEX MATCH "<compoundname>([^<]*)</compoundname>" _ "${xml}")
    set(name "${CMAKE_MATCH_1}")
    # The namespace's own descriptions, not those of its members.
    string(REGEX REPLACE "<memberdef.*</memberdef>" "" xml "${xml}")
    string(REGEX MATCH "<briefdescription>(.*)</detaileddescription>" descriptions "${xml}")
    if(NOT descriptions MATCHES "<para>")
        list(APPEND missing ${name})
    endif()
endforeach()

if(EXPECT STREQUAL "clean")
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "Doxygen failed (${rc}):\n${out}\n${err}")
    endif()
    if(NOT namespacefiles)
        message(FATAL_ERROR "Doxygen wrote no namespace to ${XML_DIR}")
    endif()
    if(missing)
        message(FATAL_ERROR "namespaces without a doc comment, left out of the reference: ${missing}")
    endif()
elseif(EXPECT STREQUAL "undocumented")
    if(rc EQUAL 0 OR NOT err MATCHES "UndocumentedFunction[^\n]* is not documented")
        message(FATAL_ERROR "Doxygen let an undocumented name pass (${rc}):\n${out}\n${err}")
    endif()
elseif(EXPECT STREQUAL "undocumented-namespace")
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "Doxygen failed (${rc}), which the fixture must not make it do:\n${out}\n${err}")
    endif()
    if(NOT "UndocumentedNamespace" IN_LIST missing)
        message(FATAL_ERROR "the check let UndocumentedNamespace pass; it named: '${missing}'")
    endif()
else()
    message(FATAL_ERROR "EXPECT must be clean, undocumented or undocumented-namespace")
endif()
