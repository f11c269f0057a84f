# Installs the build into a fresh prefix and proves the prefix is what a
# user needs: exactly the runtime files and no test program, libraries that
# look only beside themselves, and a separate host project that builds
# against the package and records a file that ffprobe reads as H.264 video
# and AAC audio. The installed kelvo-record records too (on Windows under
# the emulator, from the package folder), and the installed kelvo-inspect
# reads its file back.
# Arguments (-D): BUILD_DIR SOURCE_DIR WORK_DIR PLATFORM LIBDIR GENERATOR
# TOOLCHAIN_FILE EMULATOR FFPROBE FRONT_ENDS PLUGINS.
cmake_minimum_required(VERSION 3.25)

function(fail)
  string(JOIN "" text ${ARGN})
  message(FATAL_ERROR "installed package: ${text}")
endfunction()

# run(<what> COMMAND ...): the command must exit 0; its output is kept in
# <what>.log of the work folder and in the variable <what>_output.
function(run what)
  cmake_parse_arguments(ARG "" "" "COMMAND" ${ARGN})
  execute_process(COMMAND ${ARG_COMMAND} RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out
    TIMEOUT 180)
  file(WRITE ${WORK_DIR}/${what}.log "${out}")
  set(${what}_output "${out}" PARENT_SCOPE)
  if(NOT result EQUAL 0)
    fail("${what} failed (${result}):\n${out}")
  endif()
endfunction()

set(prefix ${WORK_DIR}/prefix)
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
# The engine's folders come from where it is installed, not from the
# environment of whoever runs the test.
unset(ENV{KELVO_CONFIG_DIR})
unset(ENV{KELVO_PLUGIN_BASE_DIR})
set(ENV{KELVO_LOG} ${WORK_DIR}/kelvo.log)

run(install COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})

# ---- Exactly these files ----------------------------------------------------
list(REMOVE_ITEM FRONT_ENDS "")
list(REMOVE_ITEM PLUGINS "")
file(GLOB headers RELATIVE ${SOURCE_DIR}/include ${SOURCE_DIR}/include/kelvo/*.h)
list(TRANSFORM headers PREPEND include/)
if(PLATFORM STREQUAL "windows")
  set(LIBDIR lib)
endif()
set(expected ${headers} ${LIBDIR}/cmake/Kelvo/KelvoConfig.cmake ${LIBDIR}/cmake/Kelvo/KelvoConfigVersion.cmake
  ${LIBDIR}/pkgconfig/kelvo.pc)
if(PLATFORM STREQUAL "windows")
  set(runtime_dir .)
  set(engine ${prefix}/kelvo.dll)
  list(APPEND expected kelvo.dll Qv_Log.DLL ObjBroker.dll Qv_Image.dll libcodeckit.dll qvCUDA.dll
    Dll_Info_Config.xml README.txt)
  foreach(plugin C264Encoder HardwareEncoder AudioEncoder ${PLUGINS})
    list(APPEND expected Plugins/${plugin}.dll)
  endforeach()
  foreach(program ${FRONT_ENDS})
    list(APPEND expected ${program}.exe)
  endforeach()
else()
  set(runtime_dir ${LIBDIR}/kelvo)
  set(engine ${prefix}/${runtime_dir}/libkelvo.so)
  foreach(library kelvo Qv_Log ObjBroker Qv_Image codeckit qvCUDA)
    list(APPEND expected ${runtime_dir}/lib${library}.so)
  endforeach()
  list(APPEND expected ${runtime_dir}/Dll_Info_Config.xml)
  foreach(plugin C264Encoder HardwareEncoder AudioEncoder ${PLUGINS})
    list(APPEND expected ${runtime_dir}/Plugins/lib${plugin}.so)
  endforeach()
  foreach(program ${FRONT_ENDS})
    list(APPEND expected ${runtime_dir}/${program} bin/${program})
  endforeach()
endif()
list(TRANSFORM expected REPLACE "^\\./" "")
file(GLOB_RECURSE installed RELATIVE ${prefix} LIST_DIRECTORIES false ${prefix}/*)
set(missing ${expected})
list(REMOVE_ITEM missing ${installed})
set(extra ${installed})
list(REMOVE_ITEM extra ${expected})
if(missing OR extra)
  fail("the prefix does not hold what it should.\n  missing: ${missing}\n  not expected: ${extra}")
endif()

# ---- Linux: libraries look only beside themselves ----------------------------
if(PLATFORM STREQUAL "linux")
  file(GLOB_RECURSE elf_files ${prefix}/${runtime_dir}/*.so)
  foreach(program ${FRONT_ENDS})
    list(APPEND elf_files ${prefix}/${runtime_dir}/${program})
  endforeach()
  foreach(file ${elf_files})
    file(READ_ELF ${file} RUNPATH runpath RPATH rpath)
    string(REPLACE ":" ";" entries "${runpath};${rpath}")
    list(REMOVE_ITEM entries "")
    foreach(entry ${entries})
      if(NOT entry MATCHES "^\\$ORIGIN(/\\.\\.)?$")
        fail("${file} looks for libraries in ${entry}, outside the package")
      endif()
    endforeach()
  endforeach()
  foreach(program ${FRONT_ENDS})
    if(NOT IS_SYMLINK ${prefix}/bin/${program})
      fail("bin/${program} is not a link to the runtime folder")
    endif()
  endforeach()
endif()

# ---- ffprobe: H.264 video of the example's size and AAC audio ---------------
function(check_recording file min_frames)
  if(NOT EXISTS ${file})
    fail("no recording at ${file}")
  endif()
  execute_process(COMMAND ${FFPROBE} -v error -count_frames -show_entries
      stream=codec_type,codec_name,width,height,nb_read_frames -of csv=p=0 ${file}
    OUTPUT_VARIABLE probe RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    fail("ffprobe cannot read ${file}")
  endif()
  if(NOT probe MATCHES "h264,video,([0-9]+),([0-9]+),([0-9]+)")
    fail("${file} has no H.264 video stream:\n${probe}")
  endif()
  if(NOT CMAKE_MATCH_1 EQUAL 320 OR NOT CMAKE_MATCH_2 EQUAL 240 OR CMAKE_MATCH_3 LESS ${min_frames})
    fail("${file}: video ${CMAKE_MATCH_1}x${CMAKE_MATCH_2} with ${CMAKE_MATCH_3} frames, "
      "wanted 320x240 and at least ${min_frames}")
  endif()
  if(NOT probe MATCHES "aac,audio,([0-9]+)")
    fail("${file} has no AAC audio stream:\n${probe}")
  endif()
  if(CMAKE_MATCH_1 LESS 10)
    fail("${file}: ${CMAKE_MATCH_1} audio frames, wanted at least 10")
  endif()
endfunction()

# ---- The example host, a project of its own ---------------------------------
set(configure_options -G ${GENERATOR} -DCMAKE_BUILD_TYPE=Release)
if(PLATFORM STREQUAL "windows")
  # Cross-built: Kelvo_DIR points straight at the package (the toolchain
  # confines searches to its own roots), and the program carries its C++
  # runtime as the package's DLLs do.
  list(APPEND configure_options -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN_FILE} -DKelvo_DIR=${prefix}/${LIBDIR}/cmake/Kelvo
    -DCMAKE_EXE_LINKER_FLAGS=-static)
  set(ways cmake)
  set(launcher ${EMULATOR})
  set(program_suffix .exe)
  # The build's Wine prefix, made once already.
  set(ENV{KELVO_WINEPREFIX} ${BUILD_DIR}/wineprefix)
else()
  list(APPEND configure_options -DCMAKE_PREFIX_PATH=${prefix})
  set(ways cmake pkg-config)
  set(launcher "")
  set(program_suffix "")
  set(ENV{PKG_CONFIG_PATH} ${prefix}/${LIBDIR}/pkgconfig)
endif()
foreach(way ${ways})
  set(build ${WORK_DIR}/example-${way})
  set(options ${configure_options})
  if(way STREQUAL "pkg-config")
    list(APPEND options -DKELVO_EXAMPLE_USE_PKG_CONFIG=ON)
  endif()
  run(example-${way}-configure COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR}/examples -B ${build} ${options})
  run(example-${way}-build COMMAND ${CMAKE_COMMAND} --build ${build} --parallel 2)
  set(output ${WORK_DIR}/example-${way}.mkv)
  run(example-${way}-record COMMAND ${launcher} ${build}/kelvo-example${program_suffix} ${output})
  # It loaded the engine that the package names: the one in the prefix.
  string(FIND "${example-${way}-record_output}" "with ${engine}" named)
  if(named EQUAL -1)
    fail("the ${way} build did not load the installed engine ${engine}:\n${example-${way}-record_output}")
  endif()
  check_recording(${output} 10)
endforeach()

# ---- The installed front end records from the prefix -------------------------
# (Linux: through the links in bin/; Windows: in the package folder, under the emulator.)
if(PLATFORM STREQUAL "linux")
  set(front_end_dir ${prefix}/bin)
else()
  set(front_end_dir ${prefix})
endif()
if("kelvo-record" IN_LIST FRONT_ENDS)
  set(output ${WORK_DIR}/kelvo-record.mkv)
  run(kelvo-record COMMAND ${launcher} ${front_end_dir}/kelvo-record${program_suffix} --video testsrc --size 320x240
    --audio sine --seconds 1 --quiet -o ${output})
  check_recording(${output} 10)
  if("kelvo-inspect" IN_LIST FRONT_ENDS)
    run(kelvo-inspect COMMAND ${launcher} ${front_end_dir}/kelvo-inspect${program_suffix} ${output})
    if(NOT kelvo-inspect_output MATCHES "#0 video h264 320x240" OR NOT kelvo-inspect_output MATCHES "#1 audio aac")
      fail("the installed kelvo-inspect does not show the recording's streams:\n${kelvo-inspect_output}")
    endif()
  endif()
endif()
message(STATUS "installed package: ${prefix} holds what it should and records")
