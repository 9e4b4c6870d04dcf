# svdb eval runs each kind of program with the workstation's computer of
# that kind, on the demo database:
# - the finishing grinding norm 400000252 is only ПЕРЕХОД 400000251: it
#   assigns what the grinding norm assigns (the plain interpreter would step
#   over the jump and assign nothing);
# - the rough turning regime 300000102 on the 16К20 (model 101): n 1171.96
#   is fitted to the spindle series (... 1000, 1250 ...) as the program
#   assigns it, so То = 104 / (1000 * 0.5) = 0.208, and V, evaluated last,
#   = 3.14159265 * 50 * 1000 / 1000 = 157.0796.
#
#   cmake -DSVDB=path/to/svdb -DDB=path/to/demo-db -P svdb_eval_kinds_test.cmake
foreach(v SVDB DB)
  if(NOT DEFINED ${v})
    message(FATAL_ERROR "svdb_eval_kinds_test.cmake needs -D${v}=...")
  endif()
endforeach()
include(${CMAKE_CURRENT_LIST_DIR}/svdb_test_support.cmake)

set(GRINDING --set 1957=1 --set 94=40 --set 93=150 --set 5008=9)
run(0 ${SVDB} eval ${DB} 400000251 ${GRINDING})
string(REGEX MATCHALL "assigned: [^\n]*" grinding "${OUT}")
run(0 ${SVDB} eval ${DB} 400000252 ${GRINDING})
expect("norm program with ПЕРЕХОД" "result: 1" "assigned: (283)" "assigned: (286)")
string(REGEX MATCHALL "assigned: [^\n]*" finishing "${OUT}")
if(NOT finishing STREQUAL grinding)
  message(FATAL_ERROR "400000252 assigns ${finishing}, 400000251 ${grinding}")
endif()

set(TURNING --set 94=50 --set 93=100 --set 5007=2 --set 5106=1 --set 5108=650 --set 5301=1
            --set 5305=60 --set 5302=45)
run(0 ${SVDB} eval ${DB} 300000102 ${TURNING} --machine 101)
expect("regime on a machine" "result: 1"
       "assigned: (63) Частота вращения шпинделя n, об/мин (дв.ход/мин) = 1000.0"
       "assigned: (285) Основное время перехода (То), мин = 0.208"
       "assigned: (287) Скорость резания V, м/мин = 157.07")
# Without a machine nothing is fitted (its power, which the program checks
# the cutting power against, is given).
run(0 ${SVDB} eval ${DB} 300000102 ${TURNING} --set 5201=11 --set 5202=0.75)
expect("regime without a machine" "= 1171.96" "(285) Основное время перехода (То), мин = 0.17747")
run(1 ${SVDB} eval ${DB} 300000102 ${TURNING} --machine 999)
if(NOT ERR MATCHES "OBMOD has no model 999")
  message(FATAL_ERROR "a missing model not named: ${ERR}")
endif()
