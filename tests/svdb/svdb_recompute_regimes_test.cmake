# svdb plan recompute --regimes and --norms on a copy of the demo shaft's
# plan. The demo's figures are not pinned here: what is checked is that every
# operation gets its row of times, that the composed plan is already what
# the engines compute (the demo composer designs through them), that a
# second run finds nothing to change, that a dry run writes nothing,
# and that a transition whose norm program fails, or asks for a value nobody
# gives, makes the run fail while an answer lets it through.
#
#   cmake -DSVDB=path/to/svdb -DDB=path/to/demo-db -DPLANS=path/to/demo-plans
#         -DWORK=scratch/folder -P svdb_recompute_regimes_test.cmake
foreach(v SVDB DB PLANS WORK)
  if(NOT DEFINED ${v})
    message(FATAL_ERROR "svdb_recompute_regimes_test.cmake needs -D${v}=...")
  endif()
endforeach()
include(${CMAKE_CURRENT_LIST_DIR}/svdb_test_support.cmake)

copy_demo_plan(DMZ711141001)
set(LOG "${PLAN}/DMZ711141001.LOG")
set(number "[0-9.]+|-")
# The rows separate their times with ";", a list separator to CMake: they
# are matched with "," in its place.
set(row_regex "([0-9]+ [0-9]+ [^:\n]+): То (${number}) -> (${number}), Тв (${number}) -> (${number}), Тшт (${number}) -> (${number}), Тпз (${number}) -> (${number})")

# times(VAR WHICH): the operation rows of OUT, each "label|То|Тв|Тшт|Тпз"
# with the times before (WHICH old) or after (new) the run.
function(times var which)
  string(REPLACE ";" "," text "${OUT}")
  string(REGEX MATCHALL "${row_regex}" found "${text}")
  set(parsed "")
  foreach(row ${found})
    string(REGEX MATCH "${row_regex}" row "${row}")
    if(which STREQUAL "old")
      list(APPEND parsed "${CMAKE_MATCH_1}|${CMAKE_MATCH_2}|${CMAKE_MATCH_4}|${CMAKE_MATCH_6}|${CMAKE_MATCH_8}")
    else()
      list(APPEND parsed "${CMAKE_MATCH_1}|${CMAKE_MATCH_3}|${CMAKE_MATCH_5}|${CMAKE_MATCH_7}|${CMAKE_MATCH_9}")
    endif()
  endforeach()
  set(${var} "${parsed}" PARENT_SCOPE)
endfunction()

# Every operation of the plan, machining or not, has its row.
set(operations "0005 8810 Заготовительная" "0010 4110 Токарная" "0025 4260 Фрезерная"
               "0030 4131 Круглошлифовальная" "0040 0125 Моечная" "0045 0200 Контрольная")
function(expect_rows what)
  times(found new)
  list(LENGTH found n)
  if(NOT n EQUAL operation_count)
    message(FATAL_ERROR "${what}: ${n} operation rows for ${operation_count} operations in\n${OUT}")
  endif()
  foreach(op ${operations})
    expect("${what}" "${op}: То ")
  endforeach()
endfunction()

run(0 ${SVDB} plan show ${PLAN} --db ${DB})
string(REGEX MATCHALL "\nВ " found "\n${OUT}")
list(LENGTH found operation_count)

# A dry run, the tools first: the tool lines come before the operation rows,
# the protocol lines of the regime run follow them, and neither the plan nor
# its protocol file is written.
file(SHA256 "${KTP}" composed)
set(protocol "")
if(EXISTS "${LOG}")
  file(SHA256 "${LOG}" protocol)
endif()
run(0 ${SVDB} plan recompute ${PLAN} --db ${DB} --tools --regimes --norms --dry-run)
expect_rows("dry run")
expect("dry run" "Установить заготовку в патрон: (kept)" "Автоматизированный расчёт режимов обработки"
       "Переход: 101;")
string(FIND "${OUT}" "Установить заготовку в патрон: (kept)" tools_at)
string(FIND "${OUT}" "0005 8810 Заготовительная: То" rows_at)
string(FIND "${OUT}" "Автоматизированный расчёт режимов" protocol_at)
if(NOT (tools_at LESS rows_at AND rows_at LESS protocol_at))
  message(FATAL_ERROR "dry run: tools, times and protocol out of order:\n${OUT}")
endif()
file(SHA256 "${KTP}" after)
set(protocol_after "")
if(EXISTS "${LOG}")
  file(SHA256 "${LOG}" protocol_after)
endif()
if(NOT after STREQUAL composed OR NOT protocol_after STREQUAL protocol)
  message(FATAL_ERROR "a dry run wrote the plan or its protocol")
endif()

# Computed and saved, then computed again: the composed plan's times and
# lines stay as they are, the second run starts from the times the first one
# saved and changes none of them, and the plan shows as after the first.
run(0 ${SVDB} plan show ${PLAN} --db ${DB})
set(composed_shown "${OUT}")
run(0 ${SVDB} plan recompute ${PLAN} --db ${DB} --regimes --norms)
expect_rows("first run")
times(computed new)
times(composed old)
if(NOT composed STREQUAL computed)
  message(FATAL_ERROR "the engines changed the composed plan's times:\n${OUT}")
endif()
expect_plan_shown("the engines changed the composed plan" "${composed_shown}")
file(SHA256 "${LOG}" protocol_after)
if(protocol_after STREQUAL protocol)
  message(FATAL_ERROR "the run wrote nothing to the design protocol")
endif()
run(0 ${SVDB} plan show ${PLAN} --db ${DB})
set(shown "${OUT}")
run(0 ${SVDB} plan recompute ${PLAN} --db ${DB} --regimes --norms)
times(before old)
times(after new)
if(NOT before STREQUAL computed OR NOT after STREQUAL computed)
  message(FATAL_ERROR "the second run did not keep the saved times:\n${OUT}\nsaved\n${computed}")
endif()
expect_plan_shown("the second run changed the plan" "${shown}")

# Norming alone over the computed plan keeps it as it is, and says so in
# the protocol it prints.
run(0 ${SVDB} plan recompute ${PLAN} --db ${DB} --norms)
expect_rows("norms alone")
expect("norms alone" "---------------------- Нормирование ---------------------")
expect_plan_shown("norming the computed plan changed it" "${shown}")

# The norm program of "Установить заготовку в патрон" (transition 1)
# replaced in a copy of the database: one calls a formula that is not
# there, one asks for a value. Each case: name, program line, answers ("-"
# none), exit status, a text of the output.
file(COPY "${DB}/" DESTINATION "${WORK}/db")
set(cases
    "missing formula|@282 ФОРМУЛА 9999|-|1|*1081* Ошибка нормирования по алгоритмизированной таблице для перехода с ключом 1"
    "value declined|@282 @ @5013|-|1|*1081*"
    "value answered|@282 @ @5013|5013=100|0|0010 4110 Токарная: То")
foreach(c IN LISTS cases)
  string(REPLACE "|" ";" c "${c}")
  list(GET c 0 name)
  list(GET c 1 line)
  list(GET c 2 answers)
  list(GET c 3 rc)
  list(GET c 4 text)
  file(WRITE "${WORK}/norms.txt" "! Нормы времени: ${name}\n${line}\n")
  run(0 ${SVDB} program compile ${WORK}/db 400000001 ${WORK}/norms.txt)
  set(args "")
  if(NOT answers STREQUAL "-")
    file(WRITE "${WORK}/answers.txt" "${answers}\n")
    set(args --answers ${WORK}/answers.txt)
  endif()
  run(${rc} ${SVDB} plan recompute ${PLAN} --db ${WORK}/db --norms --dry-run ${args})
  expect("${name}" "${text}")
  if(name STREQUAL "value declined")
    string(FIND "${ERR}" "no value for concept 5013" at)
    if(at EQUAL -1)
      message(FATAL_ERROR "${name}: the declined value is not named:\n${ERR}")
    endif()
  elseif(name STREQUAL "value answered")
    # The answer is the transition's Тпз, so the operation's is at least
    # it now, and was not before.
    foreach(which old new)
      times(found ${which})
      list(FILTER found INCLUDE REGEX "^0010 ")
      string(REPLACE "|" ";" cells "${found}")
      list(GET cells 4 setup_${which})
    endforeach()
    if(setup_new LESS 100 OR setup_old STREQUAL setup_new)
      message(FATAL_ERROR "${name}: Тпз ${setup_old} -> ${setup_new}, the answer did not reach the program\n${OUT}")
    endif()
  endif()
endforeach()

# Usage errors: an unknown run, no database.
run(2 ${SVDB} plan recompute ${PLAN} --db ${DB} --regime)
run(2 ${SVDB} plan recompute ${PLAN} --regimes --norms)
string(FIND "${ERR}" "needs --db DBDIR" at)
if(at EQUAL -1)
  message(FATAL_ERROR "no database: ${ERR}")
endif()
