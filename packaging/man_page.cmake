# Writes a man page from a program's own help text, so the two never differ:
#   cmake -DPROGRAM=path -DARGS=--help -DNAME=evo2 -DSUMMARY=text -DVERSION=0.1
#         -DOUTPUT=evo2.1 -P man_page.cmake
execute_process(COMMAND ${PROGRAM} ${ARGS} OUTPUT_VARIABLE help RESULT_VARIABLE status
                ERROR_VARIABLE error)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} ${ARGS} failed (${status}): ${error}")
endif()
# roff: a backslash is written \e, a line starting with . or ' is escaped.
string(REPLACE "\\" "\\e" help "${help}")
string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" help "${help}")
# With SUBCOMMANDS, every "  NAME COMMAND" line of the help adds the text of
# PROGRAM help COMMAND.
set(commands "")
if(SUBCOMMANDS)
  string(REGEX MATCHALL "\n  ${NAME} [a-z]+" names "${help}")
  foreach(line ${names})
    string(REGEX REPLACE ".* " "" command "${line}")
    execute_process(COMMAND ${PROGRAM} help ${command} OUTPUT_VARIABLE text)
    string(REPLACE "\\" "\\e" text "${text}")
    string(APPEND commands ".SS ${command}\n.nf\n${text}.fi\n")
  endforeach()
  set(commands ".SH COMMANDS\n${commands}")
endif()
string(TOUPPER "${NAME}" title)
file(WRITE ${OUTPUT}
".TH ${title} 1 \"\" \"EVO ${VERSION}\" \"User Commands\"\n"
".SH NAME\n${NAME} \\- ${SUMMARY}\n"
".SH DESCRIPTION\n"
"The text of \\fB${NAME} ${ARGS}\\fR:\n"
".PP\n.nf\n${help}.fi\n"
"${commands}"
".SH SEE ALSO\n${SEE_ALSO}\n")
