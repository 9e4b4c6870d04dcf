# The demo plans designed from their design files on the demo database:
# sovir_demo_plan writes them into a folder of its own, svdb dumps them, and
# the route, the texts the concretization gave, the title data, the blank's
# figures and a regime fitted to the lathe's series are checked against
# figures worked out by hand; a run that fails leaves the plans of the last
# good run untouched, and a design file with a fault is named with its line.
#
#   cmake -DGEN=path/to/sovir_demo_plan -DSVDB=path/to/svdb -DDB=path/to/demo-db
#         -DDESIGNS=path/to/designs -DWORK=scratch/folder -DPYTHON=path/to/python3
#         -P demo_plan_test.cmake
foreach(v GEN SVDB DB DESIGNS WORK PYTHON)
  if(NOT DEFINED ${v})
    message(FATAL_ERROR "demo_plan_test.cmake needs -D${v}=...")
  endif()
endforeach()
include(${CMAKE_CURRENT_LIST_DIR}/svdb_test_support.cmake)

file(REMOVE_RECURSE "${WORK}")
set(PLANS "${WORK}/demo-plans")
run(0 ${GEN} --db ${DB} --designs ${DESIGNS} --out ${PLANS})

# JSON of the plan dump; kinds(JSON VAR) lists the block kinds in file order;
# entry(JSON I CODE VAR) is the value of CODE in block I (empty when absent).
function(dump plan var)
  run(0 ${SVDB} plan dump ${PLANS}/${plan}.KM3 --db ${DB})
  set(${var} "${OUT}" PARENT_SCOPE)
endfunction()
function(kinds json var)
  string(JSON n LENGTH "${json}" blocks)
  math(EXPR last "${n} - 1")
  set(list "")
  foreach(i RANGE ${last})
    string(JSON k GET "${json}" blocks ${i} kind)
    list(APPEND list ${k})
  endforeach()
  set(${var} "${list}" PARENT_SCOPE)
endfunction()
function(entry json i code var)
  set(${var} "" PARENT_SCOPE)
  string(JSON n LENGTH "${json}" blocks ${i} entries)
  if(n EQUAL 0)
    return()
  endif()
  math(EXPR last "${n} - 1")
  foreach(e RANGE ${last})
    string(JSON c GET "${json}" blocks ${i} entries ${e} code)
    if(c EQUAL code)
      string(JSON value GET "${json}" blocks ${i} entries ${e} value)
      set(${var} "${value}" PARENT_SCOPE)
      return()
    endif()
  endforeach()
endfunction()
function(expect_entry json i code expected)
  entry("${json}" ${i} ${code} value)
  if(NOT value STREQUAL expected)
    message(FATAL_ERROR "block ${i}, concept ${code}: '${value}', expected '${expected}'")
  endif()
endfunction()
function(count list kind var)
  set(n 0)
  foreach(k ${list})
    if(k EQUAL kind)
      math(EXPR n "${n} + 1")
    endif()
  endforeach()
  set(${var} ${n} PARENT_SCOPE)
endfunction()

dump(DMZ711141001 SHAFT)
kinds("${SHAFT}" KINDS)
list(FIND KINDS 11 title)
expect_entry("${SHAFT}" ${title} 2006 "ДМЗ.711141.001")
expect_entry("${SHAFT}" ${title} 2007 "Вал")

# Nine operations numbered 5, 10, ... 45, each with its second block; one
# sub-operation.
count("${KINDS}" 20 operations)
count("${KINDS}" 30 seconds)
count("${KINDS}" 41 begins)
count("${KINDS}" 42 ends)
if(NOT operations EQUAL 9 OR NOT seconds EQUAL 9 OR NOT begins EQUAL 1 OR NOT ends EQUAL 1)
  message(FATAL_ERROR "shaft: ${operations} operations, ${seconds} second blocks, "
                      "${begins}/${ends} sub-operation markers; expected 9, 9, 1/1")
endif()
set(expected_number 5)
set(codes "")
list(LENGTH KINDS n)
math(EXPR last "${n} - 1")
foreach(i RANGE ${last})
  list(GET KINDS ${i} k)
  if(k EQUAL 20)
    expect_entry("${SHAFT}" ${i} 1961 ${expected_number})
    math(EXPR expected_number "${expected_number} + 5")
    entry("${SHAFT}" ${i} 102 code)
    list(APPEND codes ${code})
  endif()
endforeach()
if(NOT codes STREQUAL "8810;4110;4110;4110;4260;4131;108;125;200")
  message(FATAL_ERROR "shaft route: ${codes}")
endif()

# The first facing (transition 101 of operation 010): Ø50, t = 2 mm in one
# pass, S = 0.5 mm/rev (cross feed table 942). The program's speed,
# 1000 * 139.60 / (pi * 50) = 888.7 rev/min, is fitted to the 16К20's series
# (800, 1000): n = 800; then V = pi * 50 * 800 / 1000 = 125.66 m/min and
# То = (25 + 2) * 1 / (800 * 0.5) = 0.0675 min.
set(facing -1)
foreach(i RANGE ${last})
  list(GET KINDS ${i} k)
  if(k EQUAL 40)
    entry("${SHAFT}" ${i} 103 key)
    if(key STREQUAL "K:101")
      set(facing ${i})
      break()
    endif()
  endif()
endforeach()
if(facing LESS 0)
  message(FATAL_ERROR "shaft: no facing transition")
endif()
expect_entry("${SHAFT}" ${facing} 285 "0.0675")
set(regime ${facing})
while(regime LESS last)
  math(EXPR regime "${regime} + 1")
  list(GET KINDS ${regime} k)
  if(k EQUAL 70 OR k EQUAL 40)
    break()
  endif()
endwhile()
if(NOT k EQUAL 70)
  message(FATAL_ERROR "shaft: the facing has no regime line")
endif()
expect_entry("${SHAFT}" ${regime} 265 "2.0")
expect_entry("${SHAFT}" ${regime} 259 "1")
expect_entry("${SHAFT}" ${regime} 62 "0.5")
expect_entry("${SHAFT}" ${regime} 63 "800.0")
entry("${SHAFT}" ${regime} 287 speed)
if(NOT speed MATCHES "^125\\.66")
  message(FATAL_ERROR "shaft: facing V = ${speed}, expected 125.66")
endif()

# The tools the engine chose, transition by transition: tool_lines(JSON VAR)
# lists "operation|transition|tool keys" for each transition of the plan.
function(tool_lines json var)
  string(JSON n LENGTH "${json}" blocks)
  math(EXPR last "${n} - 1")
  set(list "")
  set(current "")
  foreach(i RANGE ${last})
    string(JSON k GET "${json}" blocks ${i} kind)
    if(k EQUAL 20)
      entry("${json}" ${i} 1961 op)
    elseif(k EQUAL 40)
      if(NOT current STREQUAL "")
        list(APPEND list "${current}")
      endif()
      entry("${json}" ${i} 103 key)
      string(REPLACE "K:" "" key "${key}")
      set(current "${op}|${key}|")
    elseif(k EQUAL 50)
      entry("${json}" ${i} 770 tool)
      string(REPLACE "K:" "" tool "${tool}")
      string(APPEND current "${tool},")
    endif()
  endforeach()
  list(APPEND list "${current}")
  set(${var} "${list}" PARENT_SCOPE)
endfunction()
function(expect_tools json)
  tool_lines("${json}" lines)
  foreach(expected ${ARGN})
    list(FIND lines "${expected}" at)
    if(at EQUAL -1)
      string(REPLACE ";" "\n  " all "${lines}")
      message(FATAL_ERROR "no transition with the tools '${expected}' in\n  ${all}")
    endif()
  endforeach()
endfunction()

# What a process engineer expects of the shaft's tooling. Cutting off 274:
# the 500 mm caliper; facing: the facing cutter and, for the length 272, the
# 500 mm caliper; in centres on the lathe: front centre, rotating rear
# centre, driving chuck and the dog for Ø30-50, the dog's spanner also when
# the part is turned over; rough turning to a shoulder: the 90° through
# cutter Т5К10 and the caliper by the sizes held (Ø46.5 x 70: ШЦ-I-125,
# length 200: ШЦ-II-250); finish turning: the 90° Т15К6 cutter and a
# micrometer, chamfers the bent 45° cutter; the key slot: prism jaws, the
# collet chuck, the key-seat mill Ø10, the 10P9 slot gauge and the depth
# gauge; grinding: two dead centres and the dog, the 600x63x305 wheel of
# the 3М151, a lever snap gauge for k6; runout: the bench centres and a
# dial indicator.
expect_tools("${SHAFT}"
  "5|70|70800003,"
  "10|1|10100001,30300003,"
  "10|101|40410002,70800003,"
  "10|109|40540003,20210001,"
  "10|13|30300003,"
  "15|2|10110005,10110001,10110006,10140002,30300002,"
  "15|102|40400007,70800001,"
  "15|102|40400007,70800002,"
  "15|13|30300002,"
  "20|103|40400005,70810002,"
  "20|104|40400002,"
  "20|117|40400005,70810002,"
  "20|103|40400005,70810001,"
  "25|6|10120001,30300002,"
  "25|202|40610003,20210002,70860002,70860004,"
  "30|2|10110002,10110002,10140002,30300002,"
  "30|252|40650002,70820002,"
  "45|20|70820002,"
  "45|22|70800003,"
  "45|27|10110004,70850001,")

dump(DMZ741124002 BUSHING)
kinds("${BUSHING}" KINDS)
count("${KINDS}" 20 operations)
list(FIND KINDS 11 title)
expect_entry("${BUSHING}" ${title} 2007 "Втулка")
if(NOT operations EQUAL 3)
  message(FATAL_ERROR "bushing: ${operations} operations, expected 3")
endif()
# The bushing: Ø50 bar in the chuck; the drill Ø25 in the tailstock through
# the 5/3 sleeve, the boring cutter for Ø30-45; the bore Ø32H11 gauged with
# its plug gauge; sizes up to 125 mm with the ШЦ-I-125; the chuck key when
# it is turned over in the chuck.
expect_tools("${BUSHING}"
  "5|70|70800001,"
  "10|101|40410002,70800001,"
  "10|103|40400005,70810002,"
  "10|151|40500016,20200004,70800001,"
  "10|107|40420001,70830006,"
  "10|13|30300003,"
  "15|21|70830006,")

# Every regime line's main time follows from the line itself, То = Lр*i/(n*S)
# (tests/svdb/demo_main_times.py states the rule), and the cutting power
# stays within the machine's. The check fails on a main time planted wrong.
file(WRITE "${WORK}/shaft.json" "${SHAFT}")
file(WRITE "${WORK}/bushing.json" "${BUSHING}")
set(check_times ${PYTHON} ${CMAKE_CURRENT_LIST_DIR}/demo_main_times.py)
run(0 ${check_times} "${WORK}/shaft.json" "${WORK}/bushing.json")
string(JSON n LENGTH "${SHAFT}" blocks ${facing} entries)
math(EXPR last_entry "${n} - 1")
foreach(e RANGE ${last_entry})
  string(JSON c GET "${SHAFT}" blocks ${facing} entries ${e} code)
  if(c EQUAL 285)
    string(JSON planted SET "${SHAFT}" blocks ${facing} entries ${e} value "\"0.07\"")
  endif()
endforeach()
file(WRITE "${WORK}/planted.json" "${planted}")
run(1 ${check_times} "${WORK}/planted.json")
expect("planted main time" "То 0.07")

# A run that fails (no database there) keeps the plans of the last good run
# and leaves no folder of its own.
file(SHA256 "${PLANS}/DMZ711141001.KM3/DMZ711141001.KTP" before)
run(1 ${GEN} --db ${WORK}/no-such-db --designs ${DESIGNS} --out ${PLANS})
if(NOT ERR MATCHES "sovir_demo_plan: ")
  message(FATAL_ERROR "a failed run says nothing:\n${ERR}")
endif()
file(SHA256 "${PLANS}/DMZ711141001.KM3/DMZ711141001.KTP" after)
if(NOT before STREQUAL after OR EXISTS "${PLANS}.new")
  message(FATAL_ERROR "a failed run touched the plans")
endif()

# The shaft as the main editor shows it, through svdb plan show: coded lines
# under their headers, values beside the transitions; the plan is only read.
file(SHA256 "${PLANS}/DMZ711141001.KM3/DMZ711141001.KTP" before)
file(SHA256 "${PLANS}/DMZ711141001.KM3/DMZ711141001.LOG" log_before)
run(0 ${SVDB} plan show ${PLANS}/DMZ711141001.KM3 --db ${DB} --width 50)
expect("plan show" "В 0002 01  01  0010  4110  Токарная"
       "Содержание перехода" "О Подрезать торец, выдерживая размер 272"
       "Р 2    50       25        2       1  0.5      800     125.66  0.18    0.0675")
file(SHA256 "${PLANS}/DMZ711141001.KM3/DMZ711141001.KTP" after)
file(SHA256 "${PLANS}/DMZ711141001.KM3/DMZ711141001.LOG" log_after)
if(NOT before STREQUAL after OR NOT log_before STREQUAL log_after)
  message(FATAL_ERROR "plan show changed the plan")
endif()

# A profile pointed at the shaft takes the shaft's design options (tools,
# norming and regimes on, concretization off), so the workstation finds the
# profile agreeing with the plan.
set(ENV{SOVIR_REGISTRY} "${WORK}/registry.ini")
file(REMOVE "${WORK}/registry.ini")
run(0 ${SVDB} profile use "Демо" --db ${DB} --plan ${PLANS}/DMZ711141001)
file(READ "${WORK}/registry.ini" registry)
foreach(line "SelectTools=true" "NormFlag=true" "Regimes=true" "AutoConc=false")
  string(FIND "${registry}" "${line}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "registry: '${line}' missing from\n${registry}")
  endif()
endforeach()

# A design file with a fault: the run names the file and the line, and the
# plans stay.
file(MAKE_DIRECTORY "${WORK}/bad-designs")
file(WRITE "${WORK}/bad-designs/part.txt"
  "plan BAD\ntitle 2006=X 2007=Y\nmaterial 1013012045\noperation 4110\n  transition 101 94=abc\n")
run(1 ${GEN} --db ${DB} --designs ${WORK}/bad-designs --out ${PLANS})
if(NOT ERR MATCHES "part.txt:5: \"abc\" is no value of concept 94")
  message(FATAL_ERROR "a faulty design file is not named with its line:\n${ERR}")
endif()
file(SHA256 "${PLANS}/DMZ711141001.KM3/DMZ711141001.KTP" after)
if(NOT before STREQUAL after)
  message(FATAL_ERROR "a faulty design touched the plans")
endif()

# The transitions' texts as the concretization made them from the typed
# values, in plan order (demo_plan_texts.txt, worked out from the drawings).
function(texts json var)
  string(JSON n LENGTH "${json}" blocks)
  math(EXPR last "${n} - 1")
  set(list "")
  foreach(i RANGE ${last})
    string(JSON k GET "${json}" blocks ${i} kind)
    if(k EQUAL 40)
      entry("${json}" ${i} 2056 t)
      list(APPEND list "${t}")
    endif()
  endforeach()
  set(${var} "${list}" PARENT_SCOPE)
endfunction()
texts("${SHAFT}" shaft_texts)
texts("${BUSHING}" bushing_texts)
file(STRINGS "${CMAKE_CURRENT_LIST_DIR}/demo_plan_texts.txt" expected_lines ENCODING UTF-8)
list(FIND expected_lines "=====" split)
list(SUBLIST expected_lines 0 ${split} expected_shaft)
math(EXPR after_split "${split} + 1")
list(SUBLIST expected_lines ${after_split} -1 expected_bushing)
foreach(part shaft bushing)
  if(NOT "${${part}_texts}" STREQUAL "${expected_${part}}")
    message(FATAL_ERROR "${part}: the transitions' texts\n${${part}_texts}\nexpected\n${expected_${part}}")
  endif()
endforeach()

# The blank as the common-data editor computes it by the round bar's
# formulas (steel 45, 7.85 g/cm³): mass π·D²/4·L·ρ, the norm with the 2 mm
# cut, КИМ = part mass / blank mass. Shaft Ø50 × 274, 1.68 kg: 4.22328 kg,
# 4.25411 kg, 0.39779; bushing Ø50 × 44, 0.32 kg: 0.67819 kg, 0.70902 kg,
# 0.47184 (compared by their first digits).
function(expect_figure json kind code expected)
  kinds("${json}" ks)
  list(FIND ks ${kind} i)
  entry("${json}" ${i} ${code} value)
  string(LENGTH "${expected}" n)
  string(SUBSTRING "${value}" 0 ${n} got)
  if(NOT got STREQUAL expected)
    message(FATAL_ERROR "concept ${code}: '${value}', expected ${expected}...")
  endif()
endfunction()
expect_figure("${SHAFT}" 10 74 "4.22328")
expect_figure("${SHAFT}" 11 75 "4.25410")
expect_figure("${SHAFT}" 11 260 "0.39779")
expect_figure("${BUSHING}" 10 74 "0.67819")
expect_figure("${BUSHING}" 11 75 "0.70901")
expect_figure("${BUSHING}" 11 260 "0.47184")
