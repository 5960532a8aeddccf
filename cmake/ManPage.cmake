# Writes a tool's manual page (section 1) from its own help text, so the page
# says what `TOOL -h` says. Run with cmake -P and:
#   TOOL     the built program        NAME     its name
#   SUMMARY  one line for NAME        VERSION  the engine version
#   OUTPUT   the page to write
# A tool with commands lists them in its -h overview as "  NAME COMMAND ...";
# each command's own -h text becomes a subsection. A tool without commands
# (engine-demo) has its -h text as the description.

# Output of TOOL with the arguments given; fails the build when it fails.
function(run_help out)
  execute_process(COMMAND ${TOOL} ${ARGN} OUTPUT_VARIABLE text RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${NAME} ${ARGN} exited with ${status}")
  endif()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# The text as roff lines shown as they are (no filling): backslashes and
# minus signs escaped, a leading dot or quote kept literal.
function(verbatim out text)
  string(REPLACE "\\" "\\e" text "${text}")
  string(REPLACE "-" "\\-" text "${text}")
  string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" text "${text}")
  string(REGEX REPLACE "\n+$" "" text "${text}")
  set(${out} ".nf\n${text}\n.fi\n" PARENT_SCOPE)
endfunction()

string(TOUPPER "${NAME}" title)
run_help(overview -h)
string(REPLACE "-" "\\-" summary "${SUMMARY}")

set(page ".TH ${title} 1 \"\" \"Engine ${VERSION}\" \"User Commands\"\n")
string(APPEND page ".SH NAME\n${NAME} \\- ${summary}\n")

# Commands: the second word of each "  NAME COMMAND" line of the overview.
string(REGEX MATCHALL "\n  ${NAME} [^ \n]+" lines "${overview}")
set(commands)
foreach(line IN LISTS lines)
  string(REGEX REPLACE "^\n  ${NAME} " "" command "${line}")
  list(APPEND commands ${command})
endforeach()

if(commands)
  verbatim(text "${overview}")
  string(APPEND page ".SH SYNOPSIS\n${text}.SH COMMANDS\n")
  foreach(command IN LISTS commands)
    run_help(help ${command} -h)
    string(REGEX REPLACE "^usage: ([^\n]*)\n\n?" "" body "${help}")
    string(REGEX MATCH "^usage: [^\n]*" synopsis "${help}")
    string(REGEX REPLACE "^usage: " "" synopsis "${synopsis}")
    string(REPLACE "-" "\\-" synopsis "${synopsis}")
    string(REPLACE "\"" "\\(dq" synopsis "${synopsis}")
    verbatim(text "${body}")
    string(APPEND page ".SS \"${synopsis}\"\n${text}")
  endforeach()
  string(APPEND page ".SH OPTIONS\n"
         ".TP\n.B \\-h, \\-\\-help\nthe list of commands; after a command, that command's help\n"
         ".TP\n.B \\-\\-version\nthe engine version the tool was built with\n"
         ".SH EXIT STATUS\n0 on success, 1 on a failure, 2 for a usage error.\n")
else()
  verbatim(text "${overview}")
  string(APPEND page ".SH DESCRIPTION\n${text}")
endif()

file(WRITE ${OUTPUT} "${page}")
