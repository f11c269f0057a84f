# kelvo_json: the JSON library for every target that reads or writes JSON.
# It is header-only; for the Windows build its headers alone are taken from
# the build machine, without the system's include folder, which is not the
# cross compiler's.
add_library(kelvo_json INTERFACE)
if(KELVO_WINDOWS)
  find_path(KELVO_JSON_HEADERS nlohmann/json.hpp PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH NO_DEFAULT_PATH)
  if(NOT KELVO_JSON_HEADERS)
    message(FATAL_ERROR "nlohmann/json.hpp is missing: install nlohmann-json3-dev")
  endif()
  set(KELVO_JSON_INCLUDE ${CMAKE_BINARY_DIR}/json_headers)
  file(MAKE_DIRECTORY ${KELVO_JSON_INCLUDE})
  file(CREATE_LINK ${KELVO_JSON_HEADERS}/nlohmann ${KELVO_JSON_INCLUDE}/nlohmann SYMBOLIC)
  target_include_directories(kelvo_json SYSTEM INTERFACE ${KELVO_JSON_INCLUDE})
else()
  find_package(nlohmann_json 3 REQUIRED)
  target_link_libraries(kelvo_json INTERFACE nlohmann_json::nlohmann_json)
endif()
