# The libraries' DEPS are their layers: a test checks that what each library compiles includes
# only its own headers and those of the libraries it links (scripts/include-layers). Without it
# an include against the layers builds as long as nothing of the header needs linking.
find_package(Python3 COMPONENTS Interpreter)
if(NOT Python3_Interpreter_FOUND)
  message(STATUS "No python3: the include layers test is left out")
  return()
endif()
get_property(layers GLOBAL PROPERTY RUVO_LAYERS)
list(JOIN layers "\n" layer_lines)
set(layer_list "${CMAKE_BINARY_DIR}/include_layers.txt")
file(CONFIGURE OUTPUT "${layer_list}" CONTENT "${layer_lines}\n")
add_test(NAME include_layers
    COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/scripts/include-layers ${PROJECT_SOURCE_DIR}/src ${layer_list})
set_tests_properties(include_layers PROPERTIES LABELS layers)
