# The demo database from a clean start: rebuilt from resources/demo-db into a
# folder of its own (the build ends with svdb check), then the hand-computed
# checks of demo_db_test.cmake run on it.
file(REMOVE_RECURSE "${WORK}")
execute_process(COMMAND ${CMAKE_COMMAND} -DSVDB=${SVDB} -DSRC=${SRC} -DOUT=${WORK}/demo-db
                        -P ${SRC}/build.cmake
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the demo database does not build:\n${out}\n${err}")
endif()
set(DB "${WORK}/demo-db")
include(${CMAKE_CURRENT_LIST_DIR}/demo_db_test.cmake)
