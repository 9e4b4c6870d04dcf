# What the svdb script tests share.
#
# run(RC COMMAND...): runs the command, fails unless it exits with RC; its
# output is left in OUT and ERR.
function(run expect_rc)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL expect_rc)
    message(FATAL_ERROR "${ARGN}: exit ${rc}, expected ${expect_rc}\n${out}\n${err}")
  endif()
  set(OUT "${out}" PARENT_SCOPE)
  set(ERR "${err}" PARENT_SCOPE)
endfunction()

# expect(WHAT TEXT...): every TEXT occurs in OUT.
function(expect what)
  foreach(pattern ${ARGN})
    string(FIND "${OUT}" "${pattern}" at)
    if(at EQUAL -1)
      message(FATAL_ERROR "${what}: '${pattern}' missing from\n${OUT}\n${ERR}")
    endif()
  endforeach()
endfunction()
