# Builds the demo database folder from its text sources with svdb.
#
#   cmake -DSVDB=path/to/svdb -DSRC=resources/demo-db -DOUT=build/demo-db -P build.cmake
#
# Every workstation table (and TEXTFUN) is loaded from TABLE.jsonl followed by
# its TABLE.<part>.jsonl files (an absent table is created empty); a slide
# record may name its picture as "picture_file": "slides/x.bmp" instead of
# giving its bytes; then every programs/<key>-*.txt is compiled into CODES
# and TEXTFUN, and svdb check must accept the result. The folder is built
# aside and renamed into place, so a failed build leaves no half database.
cmake_minimum_required(VERSION 3.25)
foreach(v SVDB SRC OUT)
  if(NOT DEFINED ${v})
    message(FATAL_ERROR "build.cmake needs -D${v}=...")
  endif()
endforeach()

set(tmp "${OUT}.new")
file(REMOVE_RECURSE "${tmp}")
file(MAKE_DIRECTORY "${tmp}/.src")

function(svdb)
  execute_process(COMMAND "${SVDB}" ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out
                  ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "svdb ${ARGN}: exit ${rc}\n${out}\n${err}")
  endif()
endfunction()

set(tables CONSEPT CONSVAL MATERIAL OPERAT LINK FIRM CODES OBORUD PHCONT PRTAB OBMOD TOOLS COMMTAB
           SLIDES KOMPMAT KMSTRUCT KMLINK TEXTFUN)
foreach(t ${tables})
  set(text "")
  if(EXISTS "${SRC}/${t}.jsonl")
    file(READ "${SRC}/${t}.jsonl" text)
  endif()
  file(GLOB parts "${SRC}/${t}.*.jsonl")
  list(SORT parts)
  foreach(p ${parts})
    file(READ "${p}" more)
    string(APPEND text "${more}")
  endforeach()
  if(t STREQUAL "SLIDES")
    string(REGEX MATCHALL "\"picture_file\": \"[^\"]+\"" refs "${text}")
    foreach(ref ${refs})
      string(REGEX REPLACE "\"picture_file\": \"([^\"]+)\"" "\\1" name "${ref}")
      if(NOT EXISTS "${SRC}/${name}")
        message(FATAL_ERROR "SLIDES: ${name} is missing")
      endif()
      file(READ "${SRC}/${name}" hex HEX)
      string(REPLACE "${ref}" "\"picture\": \"${hex}\"" text "${text}")
    endforeach()
  endif()
  file(WRITE "${tmp}/.src/${t}.jsonl" "${text}")
  svdb(load "${tmp}" ${t} "${tmp}/.src/${t}.jsonl")
endforeach()

file(GLOB programs "${SRC}/programs/*.txt")
list(SORT programs)
foreach(p ${programs})
  get_filename_component(name "${p}" NAME)
  if(NOT name MATCHES "^([0-9]+)(-.*)?\\.txt$")
    message(FATAL_ERROR "programs/${name}: the name must begin with the program's key")
  endif()
  svdb(program compile "${tmp}" ${CMAKE_MATCH_1} "${p}")
endforeach()

file(REMOVE_RECURSE "${tmp}/.src")
svdb(check "${tmp}")
file(REMOVE_RECURSE "${OUT}")
file(RENAME "${tmp}" "${OUT}")
