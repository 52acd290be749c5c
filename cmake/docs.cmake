# Writes what is installed beside the executable and taken from it, so that
# neither can drift from the commands: the manual page, assembled from the
# help of every command, and the bash completion script.
#
#   cmake -DMOVRA=path/to/movra -DMAN=movra.1 -DCOMPLETION=movra.bash
#         -DWORK=dir -P docs.cmake
cmake_minimum_required(VERSION 3.22)

# The text escaped for roff: backslashes and hyphens, and a leading dot or
# quote that would read as a request.
function(roff out text)
  string(REPLACE "\\" "\\e" text "${text}")
  string(REPLACE "-" "\\-" text "${text}")
  string(REGEX REPLACE "^([.'])" "\\\\&\\1" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# Semicolons and brackets would split or join list elements, so help text
# travels with stand-ins for them: swap(out text OFF) puts them in, ON back.
string(ASCII 59 char_SEMI)
set(char_OPEN "[")
set(char_CLOSE "]")
function(swap out text back)
  foreach(name SEMI OPEN CLOSE)
    if(back)
      string(REPLACE "@${name}@" "${char_${name}}" text "${text}")
    else()
      string(REPLACE "${char_${name}}" "@${name}@" text "${text}")
    endif()
  endforeach()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# The help of `movra ARGS... --help` as a list of lines.
function(help_lines out)
  execute_process(COMMAND "${MOVRA}" ${ARGN} --help OUTPUT_VARIABLE text RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "movra ${ARGN} --help failed: ${failed}")
  endif()
  swap(text "${text}" OFF)
  string(REPLACE "\n" ";" lines "${text}")
  set(${out} "${lines}" PARENT_SCOPE)
endfunction()

# One entry of an option or command table: the name column, padded to the
# description with two or more blanks.
function(entry out line)
  swap(line "${line}" ON)
  if(line MATCHES "^  ([^ ]+( [^ ]+)*)  +(.*)$")
    set(name "${CMAKE_MATCH_1}")
    set(description "${CMAKE_MATCH_3}")
  else()
    string(STRIP "${line}" name)
    set(description "")
  endif()
  # "-j,--journal", "--config TEXT", "command TEXT ...": the flags or the
  # name bold, the kind of value italic.
  string(REGEX MATCH "^[^ ]+" head "${name}")
  string(LENGTH "${head}" length)
  string(SUBSTRING "${name}" ${length} -1 rest)
  string(STRIP "${rest}" rest)
  string(REPLACE "," ", " head "${head}")
  roff(head "${head}")
  string(REGEX REPLACE "([^ ,]+)" "\\\\fB\\1\\\\fR" text "${head}")
  if(rest)
    roff(rest "${rest}")
    string(APPEND text " \\fI${rest}\\fR")
  endif()
  roff(description "${description}")
  set(${out} ".TP\n${text}\n${description}\n" PARENT_SCOPE)
endfunction()

set(commands "")

# Appends to `commands` the section of `movra ARGN` and of each command under it.
function(describe)
  help_lines(lines ${ARGN})
  list(GET lines 0 summary)
  swap(summary "${summary}" ON)
  set(section "")
  set(body "")
  set(subcommands "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^Usage: (.*)$")
      swap(usage "${CMAKE_MATCH_1}" ON)
      roff(usage "${usage}")
    elseif(line MATCHES "^([A-Z][A-Za-z ]*):$")
      set(section "${CMAKE_MATCH_1}")
    elseif(line STREQUAL "")
      set(section "")
    elseif(line MATCHES "^  " AND section STREQUAL "Commands")
      string(REGEX REPLACE "^  ([^ ]+).*$" "\\1" name "${line}")
      list(APPEND subcommands "${name}")
    elseif(line MATCHES "^  " AND (section STREQUAL "Options" OR section STREQUAL "Positionals"))
      # --config and --help, the same on every command, are described once.
      if(ARGN AND NOT line MATCHES "^  -h,--help ")
        entry(text "${line}")
        string(APPEND body "${text}")
      endif()
    endif()
  endforeach()
  if(ARGN)
    list(JOIN ARGN " " path)
    roff(description "${summary}")
    string(APPEND commands ".SS ${path}\n${description}.\n.PP\n${usage}\n${body}")
  endif()
  foreach(name IN LISTS subcommands)
    describe(${ARGN} ${name})
  endforeach()
  set(commands "${commands}" PARENT_SCOPE)
endfunction()

help_lines(root_lines)
set(global "")
set(section "")
foreach(line IN LISTS root_lines)
  if(line MATCHES "^([A-Z][A-Za-z ]*):$")
    set(section "${CMAKE_MATCH_1}")
  elseif(line STREQUAL "")
    set(section "")
  elseif(line MATCHES "^  " AND section STREQUAL "Options")
    entry(text "${line}")
    string(APPEND global "${text}")
  endif()
endforeach()
describe()

execute_process(COMMAND "${MOVRA}" --version OUTPUT_VARIABLE version
                OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "movra --version failed: ${failed}")
endif()
roff(version "${version}")

file(CONFIGURE OUTPUT "${MAN}" @ONLY CONTENT [=[.TH MOVRA 1 "" "@version@" "User Commands"
.SH NAME
movra \- personal finance over a ledger or hledger journal, in a local web application
.SH SYNOPSIS
.B movra
[\fIOPTIONS\fR] [\fICOMMAND\fR]
.SH DESCRIPTION
.B movra
runs
.BR ledger (1)
or
.BR hledger (1)
over a plain\-text double\-entry journal, loads every posting into a SQLite
database, fetches the market prices of what the journal holds and serves a web
application on http://127.0.0.1:7500 with net worth, returns, allocation,
income, expenses, loans, capital gains and an editor of the journal.
.PP
A workspace is a folder with a configuration file,
.IR movra.yaml ,
that names the journal
.RI ( journal_path )
and the database
.RI ( db_path );
relative paths in it are taken from the working directory.
.B movra init
writes a demo workspace into the working directory.
.SH OPTIONS
The options of movra itself; every command takes
.B \-\-config
and
.B \-h
too.
@global@.SH COMMANDS
@commands@.SH FILES
.TP
.I movra.yaml
The configuration: the file named by
.BR MOVRA_CONFIG ,
else by
.BR \-\-config ,
else
.I movra.yaml
in the working directory. Every command but
.B init
and
.B version
reads it.
.SH ENVIRONMENT
.TP
.B MOVRA_CONFIG
The configuration file; it takes precedence over
.BR \-\-config .
.TP
.B MOVRA_LISTEN
The address
.B movra serve
listens on (port 7500); 127.0.0.1 when unset.
.SH SEE ALSO
.BR ledger (1),
.BR hledger (1)
]=])

# The completion script reads the configuration like any command; an empty
# one does.
file(WRITE "${WORK}/empty.yaml" "")
execute_process(COMMAND "${CMAKE_COMMAND}" -E env "MOVRA_CONFIG=${WORK}/empty.yaml"
                        "${MOVRA}" completion bash
                OUTPUT_FILE "${COMPLETION}" ERROR_VARIABLE log RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "movra completion bash failed: ${log}")
endif()
