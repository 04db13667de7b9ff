# Writes the sections that help2man adds from --include: what each command
# does, as "PROGRAM help COMMAND" says it, and the environment.
#   cmake -DPROGRAM=<program> -DOUTPUT=<file> -P manpage.cmake
cmake_minimum_required(VERSION 3.16)

function(run_program output)
    execute_process(COMMAND ${PROGRAM} ${ARGN} OUTPUT_VARIABLE text RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "${PROGRAM} ${ARGN} failed: ${status}")
    endif()
    set(${output} "${text}" PARENT_SCOPE)
endfunction()

# Plain text as roff: backslashes and hyphens escaped, no line taken for a
# request, a blank line a new paragraph.
function(to_roff output text)
    string(REPLACE "\\" "\\e" text "${text}")
    string(REPLACE "-" "\\-" text "${text}")
    string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" text "${text}")
    string(REGEX REPLACE "\n\n+" "\n.PP\n" text "${text}")
    set(${output} "${text}" PARENT_SCOPE)
endfunction()

run_program(overview --help)
string(FIND "${overview}" "\nCommands:\n" start)
string(SUBSTRING "${overview}" ${start} -1 overview)
string(FIND "${overview}" "\n\n" end)
string(SUBSTRING "${overview}" 0 ${end} list)
string(REGEX MATCHALL "\n  [a-z-]+" names "${list}")

set(page "[COMMANDS]\n")
foreach(name IN LISTS names)
    string(STRIP "${name}" name)
    if(name STREQUAL "help")
        continue()
    endif()
    run_program(text help ${name})
    # "Usage: PROGRAM COMMAND ARGS" becomes the heading "COMMAND ARGS".
    string(REGEX MATCH "^Usage: [^ ]+ ([^\n]*)\n\n" usage "${text}")
    set(heading "${CMAKE_MATCH_1}")
    string(LENGTH "${usage}" skip)
    string(SUBSTRING "${text}" ${skip} -1 text)
    string(STRIP "${text}" text)
    to_roff(heading "${heading}")
    to_roff(text "${text}")
    string(APPEND page ".SS \"${heading}\"\n${text}\n")
endforeach()
string(APPEND page
    "[ENVIRONMENT]\n"
    ".TP\n"
    ".B TMPDIR\n"
    "The temporary folder under which unpack\\-dir makes its working folder;\n"
    "/tmp where it is not set.\n")
file(WRITE ${OUTPUT} "${page}")
