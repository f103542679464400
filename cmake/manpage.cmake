# Writes one gzipped manual page from a program's own --help, run as
#   cmake -DPROGRAM=... -DNAME=... -DSUMMARY=... -DVERSION=... -DHELP2MAN=... -DGZIP=...
#         -DOUT_DIR=... [-DINCLUDE=file.h2m] [-DCOMMANDS=a,b,c] -P manpage.cmake
# COMMANDS: subcommands whose own --help goes into a COMMANDS section, so that
# every command and option of the program stays on the page.
cmake_minimum_required(VERSION 3.25)

foreach(var PROGRAM NAME SUMMARY VERSION HELP2MAN GZIP OUT_DIR)
  if(NOT DEFINED ${var} OR "${${var}}" STREQUAL "")
    message(FATAL_ERROR "manpage.cmake: ${var} is not set")
  endif()
endforeach()

# The program runs by its name, from a PATH that starts at its folder, so that a
# usage line built from argv[0] names it without the build tree's path.
get_filename_component(program_dir "${PROGRAM}" DIRECTORY)
get_filename_component(program_name "${PROGRAM}" NAME)
set(ENV{PATH} "${program_dir}:$ENV{PATH}")
set(PROGRAM "${program_name}")

# A Qt program must not look for a display to print its help, nor leave a
# runtime folder behind.
set(ENV{QT_QPA_PLATFORM} offscreen)
file(MAKE_DIRECTORY "${OUT_DIR}/runtime")
file(CHMOD "${OUT_DIR}/runtime" DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
set(ENV{XDG_RUNTIME_DIR} "${OUT_DIR}/runtime")
# Stable pages: the same date for the same release, not the build's date.
if(DEFINED SOURCE_DATE_EPOCH)
  set(ENV{SOURCE_DATE_EPOCH} "${SOURCE_DATE_EPOCH}")
endif()

# Roff text showing `text` as it is: backslashes written as \e, and a leading dot,
# quote or bracket (a section name to help2man) escaped with \&.
function(roff_verbatim text out_var)
  string(REPLACE "\\" "\\e" text "\n${text}")
  string(REPLACE "\n." "\n\\&." text "${text}")
  string(REPLACE "\n'" "\n\\&'" text "${text}")
  string(REPLACE "\n[" "\n\\&[" text "${text}")
  string(SUBSTRING "${text}" 1 -1 text)
  set(${out_var} "${text}" PARENT_SCOPE)
endfunction()

set(include_text "")
if(DEFINED INCLUDE AND NOT INCLUDE STREQUAL "")
  file(READ "${INCLUDE}" include_text)
endif()

if(DEFINED COMMANDS AND NOT COMMANDS STREQUAL "")
  # A command's help ends with the program's footer (examples, exit codes),
  # which the page already has once: the lines it shares with the program's
  # own help at the end are left out.
  execute_process(COMMAND "${PROGRAM}" --help OUTPUT_VARIABLE main_help RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${NAME} --help failed (${rc})")
  endif()
  string(LENGTH "${main_help}" main_length)

  set(commands_text "[COMMANDS]\n")
  string(REPLACE "," ";" COMMANDS "${COMMANDS}")
  foreach(command IN LISTS COMMANDS)
    execute_process(COMMAND "${PROGRAM}" ${command} --help
      OUTPUT_VARIABLE help RESULT_VARIABLE rc ERROR_VARIABLE err)
    if(NOT rc EQUAL 0 OR help STREQUAL "")
      message(FATAL_ERROR "${NAME} ${command} --help failed (${rc}): ${err}")
    endif()
    string(LENGTH "${help}" length)
    set(shared 0) # characters at the end both helps have
    while(shared LESS length AND shared LESS main_length)
      math(EXPR at "${length} - ${shared} - 1")
      math(EXPR main_at "${main_length} - ${shared} - 1")
      string(SUBSTRING "${help}" ${at} 1 c)
      string(SUBSTRING "${main_help}" ${main_at} 1 main_c)
      if(NOT c STREQUAL main_c)
        break()
      endif()
      math(EXPR shared "${shared} + 1")
    endwhile()
    # Leave out whole lines only: the shared end starts after a line break.
    math(EXPR keep "${length} - ${shared}")
    string(SUBSTRING "${help}" ${keep} -1 tail)
    string(FIND "${tail}" "\n" first_break)
    if(keep GREATER 0 AND first_break GREATER_EQUAL 0)
      math(EXPR previous "${keep} - 1")
      string(SUBSTRING "${help}" ${previous} 1 before)
      if(NOT before STREQUAL "\n")
        math(EXPR keep "${keep} + ${first_break} + 1")
      endif()
      string(SUBSTRING "${help}" 0 ${keep} help)
    endif()
    string(STRIP "${help}" help)
    roff_verbatim("${help}" help)
    string(APPEND commands_text ".SS ${command}\n.nf\n${help}\n.fi\n")
  endforeach()
  set(include_text "${commands_text}\n${include_text}")
endif()

# help2man runs the lines of an "Examples:" block together; they are shown as
# they are instead, one command a line.
execute_process(COMMAND "${PROGRAM}" --help OUTPUT_VARIABLE main_help RESULT_VARIABLE rc)
string(FIND "${main_help}" "\nExamples:\n" examples_at)
if(rc EQUAL 0 AND examples_at GREATER_EQUAL 0)
  math(EXPR examples_at "${examples_at} + 11")
  string(SUBSTRING "${main_help}" ${examples_at} -1 examples)
  string(FIND "${examples}" "\n\n" examples_end)
  if(examples_end GREATER_EQUAL 0)
    string(SUBSTRING "${examples}" 0 ${examples_end} examples)
  endif()
  roff_verbatim("${examples}" examples)
  string(APPEND include_text "\n[=EXAMPLES]\n.nf\n${examples}\n.fi\n")
endif()

file(MAKE_DIRECTORY "${OUT_DIR}")
set(h2m "${OUT_DIR}/${NAME}.h2m")
set(page "${OUT_DIR}/${NAME}.1")
file(WRITE "${h2m}" "${include_text}")

execute_process(
  COMMAND "${HELP2MAN}" --no-info --section=1 "--name=${SUMMARY}"
          "--version-string=${VERSION}" "--source=Kestrani ${VERSION}"
          "--manual=Kestrani manual" "--include=${h2m}" "--output=${page}" "${PROGRAM}"
  RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0 OR NOT EXISTS "${page}")
  message(FATAL_ERROR "help2man failed for ${NAME} (${rc}): ${err}")
endif()

# Debian wants manual pages compressed with gzip -9, without a name or time inside.
execute_process(COMMAND "${GZIP}" -9 -n -c "${page}" OUTPUT_FILE "${page}.gz.tmp" RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "gzip failed for ${page}")
endif()
file(RENAME "${page}.gz.tmp" "${page}.gz")
