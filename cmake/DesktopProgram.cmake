# sovir_desktop_program(PROGRAM LIBRARY CORE): a Qt program from the folder
# it is called in. Its windows (every *.cpp and *.h but main.cpp) go into
# the static library LIBRARY, which the window tests link too, on top of the
# gui layer, the program's logic CORE and its catalogue; main.cpp makes
# PROGRAM. The program's help page resources/help/PROGRAM.html is compiled
# in as qrc:/help/PROGRAM.html.
function(sovir_desktop_program program library core)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp
       ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  list(FILTER sources EXCLUDE REGEX "/main\\.cpp$")
  add_library(${library} STATIC ${sources})
  set_target_properties(${library} PROPERTIES AUTOMOC ON)
  target_include_directories(${library} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${library} PUBLIC sovir_gui ${core} sovir_catalogue_${program}
                        PRIVATE sovir_warnings)
  qt_add_resources(${library} ${program}_help PREFIX /help
                   BASE ${PROJECT_SOURCE_DIR}/resources/help
                   FILES ${PROJECT_SOURCE_DIR}/resources/help/${program}.html)
  add_executable(${program} main.cpp)
  target_link_libraries(${program} PRIVATE ${library} sovir_warnings)
endfunction()
