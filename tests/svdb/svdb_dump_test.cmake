# svdb dump and load on every table: each fixture below sets every field
# (reserved bytes, slack after texts and trailing bytes included) and is in
# the form dump prints. Load it, dump it (the text must come back as it
# was), load the dump into a second folder: the data files and indexes must
# be byte-identical. Then check on the result (one record does not fit its
# layout and must be named), and the refusals of bad input.
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/in" "${WORK}/db1" "${WORK}/db2" "${WORK}/bad")

include(${CMAKE_CURRENT_LIST_DIR}/svdb_test_support.cmake)
function(same a b)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files "${a}" "${b}" RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${a} and ${b} differ")
  endif()
endfunction()

set(TABLES "")
# fixture(TABLE PIECES...): the pieces run together are the file.
# ARGV<n> one by one: ARGN as a list would not split at the brackets of JSON.
function(fixture table)
  set(text "")
  math(EXPR last "${ARGC} - 1")
  foreach(i RANGE 1 ${last})
    string(APPEND text "${ARGV${i}}")
  endforeach()
  file(WRITE "${WORK}/in/${table}.jsonl" "${text}")
  set(TABLES ${TABLES} ${table} PARENT_SCOPE)
endfunction()

set(H0 [=[{"header": {"version": 302, "record_size": 0, "reserved_4": 0, "long_prefix": 0, "database_type": 0, "date_stamp": 1515870810}}]=])

fixture(CONSEPT "${H0}\n" [=[
{"key": 3, "type": "I", "level": 20, "list": 2, "type_copy": "I", "strictness": 0, "key_copy": 3, "standard_limits": 0, "min": -5, "max": 100, "name": "Число проходов"}
{"key": 9, "type": "C", "level": 10, "list": 0, "type_copy": "C", "strictness": 1, "key_copy": 9, "standard_limits": 1, "max_length": 255, "limits_slack": "0000000000000000000000000001", "name": "Марка материала"}
{"key": 17, "type": "R", "level": 40, "list": 2, "type_copy": "R", "strictness": 1, "key_copy": 17, "standard_limits": 0, "min": 0.1, "max": {"fraction": [5, 2]}, "name": "Диаметр"}
{"key": 40, "type": "K", "level": 0, "list": 0, "type_copy": "K", "strictness": 0, "key_copy": 40, "standard_limits": 1, "min": 0, "max": 999999999999999999, "name": "Ключ", "trailing": "ff"}
{"key": 41, "type": "O", "level": 30, "list": 0, "type_copy": "R", "strictness": 0, "key_copy": 41, "standard_limits": 1, "min": 0.0, "max": 999999999.999, "limits_slack": "0102", "name": "Размер"}
{"key": 65000, "type": "X", "level": 0, "list": 0, "type_copy": "X", "strictness": 0, "key_copy": 0, "standard_limits": 0, "limits": "000102030405060708090a0b0c0d0e0f", "name": ""}
]=])

fixture(CONSVAL "${H0}\n" [=[
{"key": 3000, "type": "I", "value": -5, "comment": "мин"}
{"key": 3001, "type": "I", "value": 100}
{"key": 9000, "type": "C", "value": "Ст3"}
{"key": 17000, "type": "R", "value": 12.5, "comment": "мм"}
{"key": 17001, "type": "R", "fraction": [3, 2], "comment": ""}
{"key": 40000, "type": "K", "value": 123456789012, "comment": "ключ", "trailing": "0102"}
{"key": 41000, "type": "O", "value": 2.5, "comment": "h7"}
{"key": 41001, "type": "C", "value": {"hex": "d198"}}
]=])

fixture(MATERIAL "${H0}\n" [=[
{"key": 150, "code": 0, "name": "Прокат", "characteristics": []}
{"key": 1103052010, "code": 4512, "name": "Сталь 45#ГОСТ 1050-88", "name_slack": "a5", "characteristics": [{"concept": 310, "type": "C", "value": "45"}, {"concept": 311, "type": "R", "value": 7.85, "slack": "ee"}, {"concept": 312, "type": "O", "value": 10.0, "upper": 0.1, "lower": -0.05, "designation": "h7"}], "trailing": "dead"}
]=])

fixture(OPERAT "${H0}\n" [=[
{"key": 5, "name": "Заготовительная", "profession": "", "equipment_from_menu": 0, "safety_instruction": ""}
{"key": 12, "name": "Токарная", "profession": "18217", "equipment_from_menu": 1, "reserved": "0102030405060708", "safety_instruction": "ИОТ-12", "safety_instruction_slack": "2020"}
]=])

fixture(LINK "${H0}\n" [=[
{"key": 12, "name": "Токарная", "entries": [{"key": 5, "kind": 0}, {"key": 100001, "kind": 1}]}
{"key": 100001, "name": "Макропереход", "entries": []}
{"key": 1000000, "name": "Меню \"Виды операций\"", "entries": [{"key": 12, "kind": 0}, {"key": 1000001, "kind": 1}]}
{"key": 1999999, "raw": "7f841e00000000000102"}
{"key": 2000012, "name": "", "entries": [{"key": 12030401005, "kind": 0}], "trailing": "00"}
]=])

fixture(FIRM [=[
{"header": {"version": 302, "record_size": 0, "reserved_4": 0, "long_prefix": 0, "database_type": 7, "date_stamp": 1515870810, "reserved": "0000000000000000000000000000000000000009"}}
{"key": 6, "answer": "5", "name": "Шаг номеров операций"}
{"key": 23, "answer": "АО «ДМЗ»", "name": "Предприятие", "name_slack": "01"}
]=])

fixture(CODES "${H0}\n" [=[
{"key": 1, "code": ""}
{"key": 80012005, "code": "fe010203"}
]=])

fixture(OBORUD "${H0}\n" [=[
{"key": 12030401005, "reserved": "0a0b", "operation": 12, "shop": 1203, "section": 4, "workplace": 1, "coop_shop": 7, "coop_section": 2, "model": 501, "inventory": "И-17", "program": 80012005}
]=])

fixture(PHCONT "${H0}\n" [=[
{"key": 5, "reserved": "01", "stands_table": 1, "fixtures_table": 1001, "auxiliary_tools_table": 2001, "fitting_tools_table": 3001, "cutting_tools_table": 4001, "special_tools_table": 6001, "measuring_tools_table": 9980, "time_norm_table": 999, "regime_program": 300000005, "text": "@Подрезать торец", "extra_text": "Дополнительно", "extra_text_slack": "41"}
]=])

fixture(PRTAB "${H0}\n" [=[
{"key": 4000, "name": "Припуски на обработку", "criteria_count": 2, "additional": {"comparison": ">", "source": "formula", "number": 7}, "main": {"comparison": ">=", "source": "concept", "number": 500}, "combine": 1}
{"key": 4001, "cells": [null, 10.0, 0.5]}
{"key": 4002, "cells": [80.0, {"fraction": [1, 4]}, {"hex": "07010203040506"}], "trailing": "ff"}
]=])

fixture(OBMOD "${H0}\n" [=[
{"key": 501, "designation": "16К20", "code": "381101", "note": "Токарно-винторезный", "characteristics": [{"concept": 300, "type": "I", "value": 7}, {"concept": 301, "type": "K", "value": 1000000000000}]}
]=])

fixture(TOOLS "${H0}\n" [=[
{"key": 40010000, "not_applicable": 0, "program": 0, "slide": 0, "name": "Резцы проходные", "characteristics": []}
{"key": 40010003, "not_applicable": 1, "program": 140010003, "slide": 7, "name": "Резец Т15К6", "name_slack": "1122", "characteristics": [{"concept": 300, "type": "R", "value": 12.5}, {"concept": 301, "type": "O", "fraction": [3, 2], "upper": 0.1, "designation": "h7"}]}
]=])

set(E [=[{"comparison": ">=", "source": "concept", "number": 0}]=])
fixture(COMMTAB "${H0}\n" [=[
{"key": 30000, "name": "Скорость резания", "type": 1, "horizontal_count": 1, "vertical_count": 2, "horizontal": [{"comparison": "<=", "source": "concept", "number": 12}, ]=] "${E}, ${E}, ${E}, ${E}, ${E}" [=[], "vertical": [{"comparison": "=", "source": "formula", "number": 3}, {"comparison": "<", "source": "table", "number": -1}, ]=] "${E}, ${E}, ${E}, ${E}, ${E}" [=[], "formula": 44, "coefficient_kind": 0, "coefficient": 1.15, "interpolation": 1}
{"key": 30001, "cells": [null, null, 0.1, 0.2]}
{"key": 30002, "cells": [10.0, 20.0, 150.0, 120.0]}
{"key": 40000, "name": "Подача", "type": 0, "horizontal_count": 0, "vertical_count": 0, "horizontal": []=] "${E}, ${E}, ${E}, ${E}, ${E}, ${E}" [=[], "vertical": []=] "${E}, ${E}, ${E}, ${E}, ${E}, ${E}, ${E}" [=[], "formula": 0, "coefficient_kind": 2, "coefficient": 7, "coefficient_slack": "0000000099", "interpolation": 0}
]=])

fixture(SLIDES [=[
{"header": {"version": 302, "record_size": 0, "reserved_4": 0, "long_prefix": 1, "database_type": 0, "date_stamp": 1515870810}}
{"key": 7, "name": "Вал", "file": "PART", "picture": "424d3e000000000000003e0000002800000001000000010000000100010000000000"}
{"key": 8, "name": "Название слайда", "file": "", "reserved": "01", "picture": ""}
]=])

fixture(KOMPMAT "${H0}\n" [=[
{"key": 70, "formula": 15, "kind": "К", "classifier": 741, "unit": "шт", "norm_unit": 1, "batch": 100, "norm": 1.5, "name": "Болт", "designation": "М8х20 ГОСТ 7798-70", "note": "", "characteristics": [{"concept": 400, "type": "C", "value": "оцинк."}]}
{"key": 71, "formula": 0, "kind": "М", "classifier": 0, "unit": "кг", "unit_slack": "20", "norm_unit": 2, "batch": 0, "norm": 0.25, "name": "Эмаль", "designation": "", "note": "серая", "characteristics": []}
]=])

fixture(KMSTRUCT "${H0}\n" [=[
{"key": 1, "parent": 0, "component": 0, "group": 0, "formula": 0, "norm": 0.0, "order": 1, "name": "Комплект крепежа"}
{"key": 2, "parent": 1, "component": 70, "group": 0, "formula": 12, "norm": 4.0, "order": 1, "name": ""}
{"key": 1000000000000000, "parent": 0, "component": 0, "group": 1, "formula": 0, "norm": {"hex": "000102030405"}, "order": 0, "name": "Служебный", "trailing": "99"}
]=])

fixture(KMLINK "${H0}\n" [=[
{"key": 12300000, "kit": 1, "formula": 0, "norm": 1.0}
{"key": 12300004, "kit": 2, "formula": 15, "norm": 2.5}
]=])

fixture(TEXTFUN "${H0}\n" [=[
{"key": 1, "marker": 32, "lines": ["!"], "unterminated": true}
{"key": 80012005, "reserved": "000000000000000000000000000000000000000001", "marker": 32, "lines": ["!Условие", "                    КОНЕЦ"]}
]=])

foreach(t IN LISTS TABLES)
  set(in "${WORK}/in/${t}.jsonl")
  run(0 ${SVDB} load "${WORK}/db1" ${t} "${in}")
  run(0 ${SVDB} dump "${WORK}/db1" ${t})
  file(READ "${in}" expected)
  if(NOT OUT STREQUAL expected)
    message(FATAL_ERROR "dump of ${t} differs from what was loaded:\n${OUT}\nexpected:\n${expected}")
  endif()
  file(WRITE "${WORK}/${t}.dump" "${OUT}")
  run(0 ${SVDB} load "${WORK}/db2" ${t} "${WORK}/${t}.dump")
  same("${WORK}/db1/${t}.DAT" "${WORK}/db2/${t}.DAT")
  same("${WORK}/db1/${t}.IDX" "${WORK}/db2/${t}.IDX")
endforeach()
same("${WORK}/db1/KMSTRUCT2.IDX" "${WORK}/db2/KMSTRUCT2.IDX")

# The raw LINK record is named on standard error by dump and by check.
run(0 ${SVDB} dump "${WORK}/db2" LINK)
if(NOT ERR MATCHES "LINK: kept raw, key 1999999: record of 10 bytes, its layout needs 266")
  message(FATAL_ERROR "dump note: ${ERR}")
endif()
run(1 ${SVDB} check "${WORK}/db2")
if(NOT OUT STREQUAL "LINK: record 1999999: record of 10 bytes, its layout needs 266\n")
  message(FATAL_ERROR "check output: ${OUT}")
endif()
run(0 ${SVDB} check "${WORK}/db2" OPERAT KMSTRUCT SLIDES)

# Without a header line a table gets the administrator's header; SLIDES
# keeps its 4-byte prefixes.
file(WRITE "${WORK}/slides.jsonl" [=[
{"key": 8, "name": "Без заголовка", "file": "", "picture": "00"}
]=])
run(0 ${SVDB} load "${WORK}/bad" SLIDES "${WORK}/slides.jsonl")
run(0 ${SVDB} dump "${WORK}/bad" SLIDES)
if(NOT OUT MATCHES "^{\"header\": {\"version\": 302, \"record_size\": 0, \"reserved_4\": 0, \"long_prefix\": 1, ")
  message(FATAL_ERROR "header of a load without one: ${OUT}")
endif()

# Bad input: refused with its line, the table left as it was.
file(COPY_FILE "${WORK}/db1/OPERAT.DAT" "${WORK}/OPERAT.before")
file(WRITE "${WORK}/bad.jsonl" "${H0}\n{\"key\": 5}\n{\"key\": 6, \"name\": }\n")
run(1 ${SVDB} load "${WORK}/db1" OPERAT "${WORK}/bad.jsonl")
if(NOT ERR MATCHES "bad.jsonl: line 3, column ")
  message(FATAL_ERROR "bad JSON: ${ERR}")
endif()
string(REPEAT "ы" 41 long)
file(WRITE "${WORK}/bad.jsonl" "{\"key\": 5, \"name\": \"${long}\"}\n")
run(1 ${SVDB} load "${WORK}/db1" OPERAT "${WORK}/bad.jsonl")
if(NOT ERR MATCHES "line 1 \\(key 5\\): field 'name': text of 41 characters, above 40")
  message(FATAL_ERROR "too long a name: ${ERR}")
endif()
same("${WORK}/db1/OPERAT.DAT" "${WORK}/OPERAT.before")
run(1 ${SVDB} load "${WORK}/db1" OPERAT "${WORK}/no-such-file")
run(2 ${SVDB} load "${WORK}/db1" OPERAT)
run(2 ${SVDB} dump "${WORK}/db1" bad-name)
run(1 ${SVDB} dump "${WORK}/db1" NOSUCH)

# A data file cut in the middle of a record: dump says where, writes no record.
file(READ "${WORK}/db1/FIRM.DAT" hex HEX)
string(LENGTH "${hex}" n)
math(EXPR n "${n} - 2")
string(SUBSTRING "${hex}" 0 ${n} hex)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "\\\\x\\1" esc "${hex}")
execute_process(COMMAND printf "${esc}" OUTPUT_FILE "${WORK}/bad/FIRM.DAT")
run(1 ${SVDB} dump "${WORK}/bad" FIRM)
if(NOT ERR MATCHES "runs past the end of the file" OR NOT OUT STREQUAL "")
  message(FATAL_ERROR "cut file: ${OUT}\n${ERR}")
endif()
