# svdb eval, table, allowance and plan dump end to end: a small database is
# loaded from tests/svdb/eval (concepts, a common table interpolated in rows
# and columns, an allowance table, two formulas and a cutting-regime
# program), then evaluated; the figures are checked by hand:
#   Kv = 0.858 (D 80 between rows 50 and 100, t 1.5 between columns 1 and 2)
#   V  = 350 * 0.858 / (60^0.2 * 1.5^0.15 * 0.3^0.35) = 189.897...
#   n  = 1000 * V / (3.14159265 * 80) = 755.577...
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/db" "${WORK}/plans/P.KM3")
include(${CMAKE_CURRENT_LIST_DIR}/svdb_test_support.cmake)

set(D "${WORK}/db")
file(WRITE "${WORK}/empty.jsonl" "")
foreach(t CONSVAL MATERIAL OPERAT LINK CODES OBORUD PHCONT OBMOD TOOLS SLIDES KOMPMAT KMSTRUCT
          KMLINK TEXTFUN)
  run(0 ${SVDB} load ${D} ${t} "${WORK}/empty.jsonl")
endforeach()
run(0 ${SVDB} load ${D} FIRM "${DATA}/firm.jsonl")
run(0 ${SVDB} load ${D} CONSEPT "${DATA}/consept.jsonl")
run(0 ${SVDB} load ${D} COMMTAB "${DATA}/commtab.jsonl")
run(0 ${SVDB} load ${D} PRTAB "${DATA}/prtab.jsonl")
run(0 ${SVDB} program compile ${D} 1 "${DATA}/formula1.txt")
run(0 ${SVDB} program compile ${D} 2 "${DATA}/formula2.txt")
run(0 ${SVDB} program compile ${D} 300000001 "${DATA}/program300000001.txt")

run(0 ${SVDB} eval ${D} 300000001 --set 100=80 --set 101=1.5 --set 102=0.3 --set 106=60)
expect("program" "result: 1" "assigned: (114) Коэффициент Kv = 0.858"
       "assigned: (110) Скорость резания = 189.897" "assigned: (111) Частота вращения = 755.57"
       "protocol: 0001:         - Формула: 1" "protocol: 0002:        >> Значение формулы 1 = 189.897"
       "protocol: 0004:        >> Значение формулы 2 = 755.578")

# A formula; a value it needs comes from the answers file, another is missing.
file(WRITE "${WORK}/answers.txt" "# Kv\n114=0.5\n")
run(0 ${SVDB} eval ${D} 1 --set 101=1.5 --set 102=0.3 --set 106=60 --set 115=350
    --answers "${WORK}/answers.txt" --json)
expect("formula with answers" [["result": 0]] [["value": "O:110.66]]
       [=["asked": [{"code": 114, "answered": true}]]=])
run(1 ${SVDB} eval ${D} 1 --set 101=1.5)
expect("formula without a value" "result: -1" "asked: (106) no answer")
if(NOT ERR MATCHES "no value for concept 106; give it with --set")
  message(FATAL_ERROR "missing values not named: ${ERR}")
endif()
run(1 ${SVDB} eval ${D} 300000002)
expect("missing program" "result: -2")

run(0 ${SVDB} table ${D} 5 --set 100=80 --set 101=1.5)
expect("table" "result: 0" "value: 0.858" "class: 2" "row: 50003" "cell: 3" "interpolated: yes")
run(1 ${SVDB} table ${D} 7)
expect("missing table" "result: -2" "*1012* Отсутствует таблица с номером 7")
run(0 ${SVDB} allowance ${D} 3 --set 500=50)
expect("allowance" "result: 1" "value: O:1.0[0.0,+0.15]" "row: 3002" "cell: 3")
run(0 ${SVDB} allowance ${D} 3 --set 500=500)
expect("size above every row" "result: 7")
run(1 ${SVDB} allowance ${D} 9 --set 500=50)
expect("missing allowance table" "result: 7" "*1043*")

# A transition's template with its value markers filled; a ")" after a
# marker stays in the text.
run(0 ${SVDB} concretize ${D} "Точить (500,! (на (100,-K101)" --set 500=50 --set 100=80 --set 101=1.5)
expect("concretize" "markers 2" "result: 1" "text: Точить 50 (на 78.5)")
run(1 ${SVDB} concretize ${D} "Точить (101")
expect("concretize declined" "result: 2" "asked: (101) no answer")

# A decimal comma is a decimal point; table names are taken in any case.
run(0 ${SVDB} eval ${D} 300000001 --set 100=80 --set 101=1,5 --set 102=0,3 --set 106=60)
expect("decimal comma" "result: 1" "assigned: (110) Скорость резания = 189.897")
run(0 ${SVDB} find ${D} commtab 5)
run(0 ${SVDB} find ${D} consept --name "ГЛУБИНА")
expect("find by name" "101  Глубина резания")
run(0 ${SVDB} check ${D} Firm)

# A plan file written by hand: options, part data, title, one operation with a
# transition and a kit card entry.
set(PLAN "0000000003002e013200001b0009000100490500000009000200490000000009000300490500000021010a09000900d70743c2e0eb00ca030b0c000c00d00743c0ce20c4ccc700420514090009006400490e100000f1001e00001e00280c000c00640043d2eef7e8f2fc0074063c0900090064004901000000fc00")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "\\\\x\\1" esc "${PLAN}")
execute_process(COMMAND printf "${esc}" OUTPUT_FILE "${WORK}/plans/P.KM3/P.KTP")
run(0 ${SVDB} plan dump "${WORK}/plans/P.KM3" --db ${D})
expect("plan dump" [["database_type": 3]] [["version": 302]] [["kind": 0]] [["line": "title data"]]
       [["line": "kit card entry"]] [["code": 2007]] [["value": "Вал"]]
       [["name": "Диаметр обработки"]])
# The same file with a flipped byte in the last block: dumped up to the damage.
string(REGEX REPLACE "fc00$" "fd00" bad "${PLAN}")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "\\\\x\\1" esc "${bad}")
execute_process(COMMAND printf "${esc}" OUTPUT_FILE "${WORK}/plans/P.KM3/P.KTP")
run(1 ${SVDB} plan dump "${WORK}/plans/P.KM3")
expect("damaged plan" [["error":]] [["line": "transition"]])

# Bad input: a clear message on standard error, the exit status, nothing
# written. Each case: status, message, command.
file(MAKE_DIRECTORY "${WORK}/folder" "${WORK}/plans/F.KM3/F.KTP" "${WORK}/fifo")
file(COPY "${WORK}/plans/P.KM3/" DESTINATION "${WORK}/plans/M.KM3")
file(RENAME "${WORK}/plans/M.KM3/P.KTP" "${WORK}/plans/M.KM3/M.KTP")
file(MAKE_DIRECTORY "${WORK}/plans/M.KM3/M.DET")
execute_process(COMMAND mkfifo "${WORK}/fifo/PIPE.DAT")
file(READ "${D}/FIRM.DAT" firm HEX)
string(REGEX REPLACE "^...." "e703" firm "${firm}")  # format version 999
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "\\\\x\\1" esc "${firm}")
file(MAKE_DIRECTORY "${WORK}/v999")
execute_process(COMMAND printf "${esc}" OUTPUT_FILE "${WORK}/v999/FIRM.DAT")
set(cases
  "2|set|eval|${D}|300000001|--set|100"
  "2|set|eval|${D}|300000001|--set|103=abc"
  "2|outside the limits|eval|${D}|300000001|--set|100=1e999"
  "2|outside the limits|eval|${D}|300000001|--set|103=10"
  "1|is not a file|eval|${D}|1|--answers|${WORK}/folder"
  "1|is not a file|program|compile|${D}|7|${WORK}/folder"
  "1|is not a file|plan|dump|${WORK}/plans/F.KM3"
  "1|is not a file|plan|dump|${WORK}/plans/M.KM3"
  "1|is not a file|load|${D}|FIRM|${WORK}/folder"
  "1|its tables: CODES COMMTAB CONSEPT|find|${D}|nope|1"
  "1|format version 999|dump|${WORK}/v999|FIRM"
  "1|PIPE.DAT|dump|${WORK}/fifo|PIPE")
file(GLOB before "${D}/*")
foreach(c ${cases})
  string(REPLACE "|" ";" c "${c}")
  list(POP_FRONT c rc message)
  run(${rc} timeout 20 ${SVDB} ${c})
  string(FIND "${ERR}" "${message}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "svdb ${c}: '${message}' missing from\n${ERR}")
  endif()
  if(NOT OUT STREQUAL "")
    message(FATAL_ERROR "svdb ${c}: printed\n${OUT}")
  endif()
endforeach()
run(1 timeout 20 ${SVDB} check ${WORK}/fifo PIPE)
expect("a pipe for a table" "PIPE.DAT: cannot be opened (code 5)")
file(GLOB after "${D}/*")
if(NOT before STREQUAL after)
  message(FATAL_ERROR "bad input changed the database: ${before} -> ${after}")
endif()
