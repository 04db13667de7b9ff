# Prepares help2man's run on the program:
# - SOURCE, the program as help2man sees it: a script that prints the help
#   without its "Exit status:" paragraph (help2man would make it a
#   sub-heading of OPTIONS) and runs the program for anything else;
# - OUTPUT, the sections that help2man adds from --include: EXIT STATUS from
#   that paragraph, what each command does, as "PROGRAM help COMMAND" says
#   it, the environment, the installed files and where to read further.
# help2man itself makes REPORTING BUGS of the help's last paragraph.
#   cmake -DPROGRAM=<program> -DOUTPUT=<file> -DSOURCE=<script> -DPACKAGE=<name>
#         -DDOC_DIR=<dir> -DQCH_DIR=<dir> -DCOMPLETION=<file> -P manpage.cmake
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

run_program(help --help)
set(overview "${help}")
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

# The exit status: "  N  TEXT" entries, TEXT going on in deeper lines.
string(FIND "${help}" "\nExit status:\n" start)
if(start EQUAL -1)
    message(FATAL_ERROR "${PROGRAM} --help has no \"Exit status:\" paragraph")
endif()
math(EXPR start "${start} + 1")
string(SUBSTRING "${help}" ${start} -1 rest)
string(FIND "${rest}" "\n\n" end)
string(SUBSTRING "${rest}" 0 ${end} statuses)
math(EXPR after "${start} + ${end} + 1")
string(SUBSTRING "${help}" 0 ${start} before)
string(SUBSTRING "${help}" ${after} -1 behind)
set(shortened "${before}${behind}")
string(REGEX REPLACE "^Exit status:\n" "" statuses "${statuses}")
string(REGEX REPLACE "\n      *" " " statuses "${statuses}")
string(APPEND page "[EXIT STATUS]\n")
# One list item a line: the text's own semicolons kept aside meanwhile.
string(REPLACE ";" "<semicolon>" statuses "${statuses}")
string(REPLACE "\n" ";" statuses "${statuses}")
foreach(entry IN LISTS statuses)
    string(REPLACE "<semicolon>" ";" entry "${entry}")
    if(NOT entry MATCHES "^  ([0-9]+)  (.*)$")
        message(FATAL_ERROR "not an exit status entry: '${entry}'")
    endif()
    set(status "${CMAKE_MATCH_1}")
    to_roff(text "${CMAKE_MATCH_2}")
    string(APPEND page ".TP\n.B ${status}\n${text}\n")
endforeach()

to_roff(completion "${COMPLETION}")
to_roff(files "The bash completion of the program, which bash-completion loads by the program's name.")
string(APPEND page "[FILES]\n.TP\n.I ${completion}\n${files}\n")
to_roff(seealso "The API reference of the library, where it was built: ${DOC_DIR}/html/index.html under the \
prefix that VellPublic was installed to, and ${QCH_DIR}/${PACKAGE}.qch for Qt Assistant and Qt Creator.")
string(APPEND page "[SEE ALSO]\n${seealso}\n")
file(WRITE ${OUTPUT} "${page}")

get_filename_component(sourcedir "${SOURCE}" DIRECTORY)
file(WRITE "${sourcedir}/help.txt" "${shortened}")
file(WRITE "${sourcedir}/script.in"
    "#!/bin/sh\n"
    "# The program as help2man reads it: its help without the exit status.\n"
    "if [ \"$1\" = --help ]; then exec cat '${sourcedir}/help.txt'; fi\n"
    "exec '${PROGRAM}' \"$@\"\n")
get_filename_component(sourcename "${SOURCE}" NAME)
file(MAKE_DIRECTORY "${sourcedir}/script")
configure_file("${sourcedir}/script.in" "${sourcedir}/script/${sourcename}" COPYONLY)
file(COPY "${sourcedir}/script/${sourcename}" DESTINATION "${sourcedir}"
    FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
