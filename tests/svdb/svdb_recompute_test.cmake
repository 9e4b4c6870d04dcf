# svdb plan recompute --equipment on a copy of the demo shaft's plan: the
# plan as composed lists its equipment as kept; with every operation's
# choice forgotten (--all) the selection finds the same items again and
# saves them; a dry run leaves the plan file as it was; a run that leaves an
# operation without equipment exits with 1, an unknown run with 2. The same
# for --tools: kept, replaced with a value answered, shown as composed.
#
#   cmake -DSVDB=path/to/svdb -DDB=path/to/demo-db -DPLANS=path/to/demo-plans
#         -DWORK=scratch/folder -P svdb_recompute_test.cmake
foreach(v SVDB DB PLANS WORK)
  if(NOT DEFINED ${v})
    message(FATAL_ERROR "svdb_recompute_test.cmake needs -D${v}=...")
  endif()
endforeach()
include(${CMAKE_CURRENT_LIST_DIR}/svdb_test_support.cmake)

copy_demo_plan(DMZ711141001)

# The composed plan: nothing to select, every operation's item kept.
run(0 ${SVDB} plan recompute ${PLAN} --db ${DB} --equipment)
set(composed "${OUT}")
expect("composed plan" "0010 - Токарная: 20101001 16-01 16К20 (kept)"
       "0045 - Контрольная: 20501001 СК-01 Стол контролёра ОТК (kept)")
string(REPLACE " (kept)" "" composed "${composed}")

# A dry run changes nothing on disk, and the turning operations (equipment
# only from the menu) find none when their candidate window is declined.
file(SHA256 "${KTP}" before)
run(1 ${SVDB} plan recompute ${PLAN} --db ${DB} --equipment --all --dry-run)
expect("declined candidates" "0010 - Токарная: no suitable equipment"
       "0030 - Круглошлифовальная: 20301001 31-01 3М151")
file(SHA256 "${KTP}" after)
if(NOT before STREQUAL after)
  message(FATAL_ERROR "a dry run changed ${KTP}")
endif()

# Every choice forgotten and made again: the same items, saved.
run(0 ${SVDB} plan recompute ${PLAN} --db ${DB} --equipment --all --pick-first)
if(NOT OUT STREQUAL composed)
  message(FATAL_ERROR "recomputed equipment differs from the composed plan:\n${OUT}\nwas\n${composed}")
endif()
file(SHA256 "${KTP}" saved)
if(saved STREQUAL before)
  message(FATAL_ERROR "the recomputed plan was not saved")
endif()
run(0 ${SVDB} plan recompute ${PLAN} --db ${DB} --equipment)
expect("saved plan" "0025 - Фрезерная: 20204001 61-01 6Р12 (kept)")

# --tools: the composed plan's transitions keep their tools, those without
# any are tried and get none.
run(0 ${SVDB} plan recompute ${PLAN} --db ${DB} --tools)
expect("kept tools" "0010  Токарная | Установить заготовку в патрон: (kept)"
       "0040  Моечная | Промыть деталь в моечной машине: no tools")
run(0 ${SVDB} plan show ${PLAN} --db ${DB})
set(shown "${OUT}")

# Every transition's tools replaced in a dry run: the demo database's
# conditions ask the plan for nothing, the whole plan is selected for and
# the plan is not written.
file(SHA256 "${KTP}" before)
run(0 ${SVDB} plan recompute ${PLAN} --db ${DB} --tools --replace --dry-run)
expect("dry run" "0010  Токарная | Установить заготовку в патрон: 10100001 Патрон"
       "0045  Контрольная | Нанести клеймо ОТК: no tools")
file(SHA256 "${KTP}" after)
if(NOT after STREQUAL before)
  message(FATAL_ERROR "the dry run wrote the plan")
endif()

# Replaced for real, the selection finds the composed plan's tools again
# and saves them: the plan shows as it was.
run(0 ${SVDB} plan recompute ${PLAN} --db ${DB} --tools --replace)
expect("replaced tools"
       "0025  Фрезерная | Фрезеровать шпоночный паз, выдерживая ширину 10[-0.051-0.015], глубину 5[+0.2] и длину 56[+0.74]: 40610003 Фреза шпоночная ф10 Р6М5 ГОСТ 9140-78; 20210002 Патрон цанговый"
       "0045  Контрольная | Контролировать линейные размеры 270[-1.3]: 70800003 Штангенциркуль")
file(SHA256 "${KTP}" after)
if(after STREQUAL before)
  message(FATAL_ERROR "the plan with its tools replaced was not saved")
endif()
expect_plan_shown("the replaced tools differ from the composed plan's" "${shown}")

run(2 ${SVDB} plan recompute ${PLAN} --db ${DB} --replace)
run(2 ${SVDB} plan recompute ${PLAN} --db ${DB})
