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

# copy_demo_plan(NAME): WORK emptied and the demo plan NAME.KM3 of PLANS
# copied into it; PLAN is the copy's folder, KTP its plan file.
function(copy_demo_plan name)
  file(REMOVE_RECURSE "${WORK}")
  file(MAKE_DIRECTORY "${WORK}")
  file(COPY "${PLANS}/${name}.KM3" DESTINATION "${WORK}")
  set(PLAN "${WORK}/${name}.KM3" PARENT_SCOPE)
  set(KTP "${WORK}/${name}.KM3/${name}.KTP" PARENT_SCOPE)
endfunction()

# expect_plan_shown(WHAT SHOWN): svdb plan show prints SHOWN for PLAN.
function(expect_plan_shown what shown)
  run(0 ${SVDB} plan show ${PLAN} --db ${DB})
  if(NOT OUT STREQUAL shown)
    message(FATAL_ERROR "${what}:\n${OUT}\nwas\n${shown}")
  endif()
endfunction()
