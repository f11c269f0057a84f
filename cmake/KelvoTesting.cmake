# kelvo_add_gtest(name SOURCES ... [LIBS ...])
# Native builds register every test case with CTest; cross builds run each
# test program once under the emulator (Wine), which keeps start-up costs low.
function(kelvo_add_gtest name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} kelvo_test_main kelvo_warnings)
  if(CMAKE_CROSSCOMPILING)
    add_test(NAME ${name} COMMAND ${name} --gtest_brief=1 WORKING_DIRECTORY ${KELVO_BIN_DIR})
    set_tests_properties(${name} PROPERTIES TIMEOUT 600)
  else()
    include(GoogleTest)
    gtest_discover_tests(${name} WORKING_DIRECTORY ${KELVO_BIN_DIR} DISCOVERY_TIMEOUT 60
      PROPERTIES TIMEOUT 300)
  endif()
endfunction()
