# Configures the project in layer_graph/ once per case and checks that the
# library graph check lets the allowed links through and stops each kind of
# forbidden one with a message that names it.
# Arguments (-D): PROJECT_DIR LAYERS_FILE WORK_DIR GENERATOR.
cmake_minimum_required(VERSION 3.25)

# case name # expected result (pass or fail) # a regular expression that the
# configure output must match (none for a pass)
set(cases
  "allowed#pass#"
  "outside_links_layer#fail#The outside library outside_lib links the engine layer kelvo_engine: outside_lib -> kelvo_engine"
  "outside_links_bundle#fail#The outside library outside_lib links the engine layer kelvo_engine: outside_lib -> layer_bundle -> kelvo_engine"
  "outside_links_private_part#fail#The outside library [a-z_]+ links the engine layer kelvo_engine"
  "outside_includes_src#fail#The outside library outside_lib includes from the engine's folder src/engine"
  "layer_cycle#fail#The library links form a cycle: kelvo_(engine|low) -> kelvo_(engine|low) -> kelvo_(engine|low)")

file(REMOVE_RECURSE ${WORK_DIR})
set(failures "")
foreach(entry ${cases})
  string(REPLACE "#" ";" fields "${entry}")
  list(GET fields 0 name)
  list(GET fields 1 expected)
  list(LENGTH fields count)
  set(pattern "")
  if(count GREATER 2)
    list(GET fields 2 pattern)
  endif()
  execute_process(
    COMMAND ${CMAKE_COMMAND} -S ${PROJECT_DIR} -B ${WORK_DIR}/${name} -G ${GENERATOR}
      -D CASE=${name} -D LAYERS_FILE=${LAYERS_FILE}
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output TIMEOUT 60)
  # The messages are wrapped at the terminal's width.
  string(REGEX REPLACE "[ \n]+" " " flat "${output}")
  if(expected STREQUAL "pass" AND NOT result EQUAL 0)
    list(APPEND failures "${name}: configure failed although every link is allowed:\n${output}")
  elseif(expected STREQUAL "fail" AND result EQUAL 0)
    list(APPEND failures "${name}: configure passed a forbidden link")
  elseif(pattern AND NOT flat MATCHES "${pattern}")
    list(APPEND failures "${name}: the output does not say \"${pattern}\":\n${output}")
  endif()
endforeach()

if(failures)
  string(JOIN "\n" text ${failures})
  message(FATAL_ERROR "${text}")
endif()
