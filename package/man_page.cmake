# Writes the manual page volarix(1) from the same text as the help: the
# comment block of the volarix command (what `volarix --help` prints) and
# the --help of each sub-command of volarix-cli, set as roff.
#
#   cmake -DCLI=volarix-cli -DSCRIPT=package/volarix -DVERSION=4.3 -DOUT=volarix.1 -P man_page.cmake

# Text as roff lines that keep their breaks and blanks: backslashes as \e,
# a line that begins with a dot or a quote guarded by \&.
function(roff_text text out)
  string(REPLACE "\\" "\\e" text "${text}")
  string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

function(help_of out)
  execute_process(COMMAND ${CLI} ${ARGN} --help OUTPUT_VARIABLE text RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${CLI} ${ARGN} --help failed (${status})")
  endif()
  string(REGEX REPLACE "\n+$" "" text "${text}")
  roff_text("${text}" text)
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

file(READ ${SCRIPT} script)
# The comment block after the first line, as `volarix --help` prints it.
string(REGEX MATCH "^#![^\n]*\n((#[^\n]*\n)+)" block "${script}")
set(block "${CMAKE_MATCH_1}")
string(REGEX REPLACE "(^|\n)# ?" "\\1" block "${block}")
string(REGEX REPLACE "\n+$" "" block "${block}")
# The first line names the command; the rest describes it.
string(REGEX MATCH "^volarix: ([^\n]*)" first "${block}")
roff_text("${block}" block)

set(page ".TH VOLARIX 1 \"\" \"volarix ${VERSION}\" \"User Commands\"\n")
string(APPEND page ".SH NAME\nvolarix \\- the VOLARIX disk catalogue: its programs and its catalogue from the shell\n")
string(APPEND page ".SH SYNOPSIS\n.B volarix\n[\\fICOMMAND\\fR] [\\fIOPTIONS\\fR]\n")
string(APPEND page ".SH DESCRIPTION\n.nf\n${block}\n.fi\n")
string(APPEND page ".SH COMMANDS\n")
help_of(top)
string(APPEND page ".nf\n${top}\n.fi\n")
foreach(command add export find printout)
  help_of(text ${command})
  string(APPEND page ".SS \"volarix ${command}\"\n.nf\n${text}\n.fi\n")
endforeach()
string(APPEND page ".SH EXIT STATUS\n0 when the work was done, 1 when nothing was found, 2 on an error.\n")
file(WRITE ${OUT} "${page}")
