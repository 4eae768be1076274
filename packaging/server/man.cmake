cmake_minimum_required(VERSION 3.25)
# Writes the manual page nelavi-server(8) from the server's own --help, so the two never tell
# different options: the description line, one entry an option line, the exit codes; and the
# files of the package around it.
#   cmake -DSERVER=path/to/nelavi-server -DVERSION=0.1.0 -DOUTPUT=nelavi-server.8 -P man.cmake
foreach(var SERVER VERSION OUTPUT)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "man.cmake needs -D${var}=...")
  endif()
endforeach()
execute_process(COMMAND ${SERVER} --help OUTPUT_VARIABLE help RESULT_VARIABLE code)
if(NOT code EQUAL 0)
  message(FATAL_ERROR "${SERVER} --help ended with ${code}")
endif()

# Text for roff: backslashes doubled, minus signs as such, a leading dot or quote guarded.
function(roff text out)
  string(REPLACE "\\" "\\e" text "${text}")
  string(REPLACE "-" "\\-" text "${text}")
  if(text MATCHES "^[.']")
    set(text "\\&${text}")
  endif()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

string(REPLACE ";" "%SC%" help "${help}")
string(REPLACE "\n" ";" lines "${help}")
set(description "")
set(options "")
set(exits "")
set(count 0)
set(part head)
foreach(line IN LISTS lines)
  string(REPLACE "%SC%" ";" line "${line}")
  if(line STREQUAL "options:")
    set(part options)
  elseif(line MATCHES "^exit codes: (.*)$")
    set(exits "${CMAKE_MATCH_1}")
  elseif(part STREQUAL "head" AND NOT line STREQUAL "" AND NOT line MATCHES "^usage:")
    roff("${line}" description)
  elseif(part STREQUAL "options" AND line MATCHES "^  (--[a-z-]+)( ([A-Z:]+))? +(.*)$")
    roff("${CMAKE_MATCH_1}" name)
    roff("${CMAKE_MATCH_4}" text)
    string(APPEND options ".TP\n\\fB${name}\\fR")
    if(CMAKE_MATCH_3)
      roff("${CMAKE_MATCH_3}" argument)
      string(APPEND options " \\fI${argument}\\fR")
    endif()
    string(APPEND options "\n${text}\n")
    math(EXPR count "${count} + 1")
  endif()
endforeach()
if(count LESS 3 OR description STREQUAL "" OR exits STREQUAL "")
  message(FATAL_ERROR "${SERVER} --help has not the lines of a description, options and exit codes")
endif()
string(REPLACE "; " ";" exits "${exits}")
set(status "")
foreach(e IN LISTS exits)
  if(e MATCHES "^([0-9]+) (.*)$")
    roff("${CMAKE_MATCH_2}" text)
    string(APPEND status ".TP\n${CMAKE_MATCH_1}\n${text}\n")
  endif()
endforeach()

file(WRITE ${OUTPUT} ".TH NELAVI-SERVER 8 \"\" \"nelavi-server ${VERSION}\" \"System Administration\"
.SH NAME
nelavi\\-server \\- the shared best list of Nelavi, proved by replaying each recording
.SH SYNOPSIS
.B nelavi\\-server
[\\fIoptions\\fR]
.SH DESCRIPTION
${description}
It answers HTTP on the address of \\fB\\-\\-listen\\fR; TLS is for a reverse proxy in front of it.
The API, the page, backups and PostgreSQL are in \\fI/usr/share/doc/nelavi\\-server/server.md.gz\\fR.
.SH OPTIONS
${options}.SH EXIT STATUS
${status}.SH FILES
.TP
\\fI/usr/lib/systemd/system/nelavi\\-server.service\\fR
The service: an unprivileged user made by systemd at its start, listening on 127.0.0.1:8090.
.TP
\\fI/var/lib/nelavi\\-server/\\fR
The service's state: the SQLite database of the list (\\fIresults.sqlite\\fR).
.SH SEE ALSO
\\fBnelavi\\fR(6), \\fI/usr/share/doc/nelavi\\-server/server.md\\fR
")
