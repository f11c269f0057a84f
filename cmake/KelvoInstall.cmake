# What `cmake --install` lays out: one runtime folder that runs as it is
# (the engine, the outside libraries, Plugins/ beside them and the
# configuration file, exactly as in a build's bin/), the front ends, the
# public header, and a CMake package and a pkg-config file for hosts.
# Test programs are never installed.
#
#   Linux:    <prefix>/lib/kelvo/   runtime folder, kelvo-record and kelvo-inspect in it
#             <prefix>/bin/         links to the two front ends
#   Windows:  <prefix>/             runtime folder, front ends, README.txt
#   both:     <prefix>/include/kelvo/, <prefix>/lib/cmake/Kelvo/, <prefix>/lib/pkgconfig/kelvo.pc
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

if(KELVO_WINDOWS)
  set(KELVO_INSTALL_RUNTIME_DIR .)
  set(KELVO_INSTALL_DATA_DIR lib)
  set(KELVO_ENGINE_FILE_NAME kelvo.dll)
else()
  set(KELVO_INSTALL_RUNTIME_DIR ${CMAKE_INSTALL_LIBDIR}/kelvo)
  set(KELVO_INSTALL_DATA_DIR ${CMAKE_INSTALL_LIBDIR})
  set(KELVO_ENGINE_FILE_NAME libkelvo.so)
endif()
set(KELVO_INSTALL_INCLUDE_DIR include)
set(KELVO_INSTALL_CMAKE_DIR ${KELVO_INSTALL_DATA_DIR}/cmake/Kelvo)

# The engine and the outside libraries it links or loads by bare name: they
# find each other through the folder they share ($ORIGIN on Linux, the
# engine's own folder on Windows). Import libraries are for this build only.
set(runtime_libraries kelvo qv_log objbroker qv_image codeckit gpucaps)
install(TARGETS ${runtime_libraries}
  RUNTIME DESTINATION ${KELVO_INSTALL_RUNTIME_DIR}
  LIBRARY DESTINATION ${KELVO_INSTALL_RUNTIME_DIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} EXCLUDE_FROM_ALL)

# Plug-ins below the plug-in base folder; on Linux they find libQv_Log.so
# one folder up.
foreach(plugin c264_encoder_plugin c265_encoder_plugin cav1_encoder_plugin hardware_encoder_plugin
    audio_encoder_plugin)
  if(TARGET ${plugin})
    set_target_properties(${plugin} PROPERTIES INSTALL_RPATH "$ORIGIN/..;$ORIGIN")
    install(TARGETS ${plugin}
      RUNTIME DESTINATION ${KELVO_INSTALL_RUNTIME_DIR}/Plugins
      LIBRARY DESTINATION ${KELVO_INSTALL_RUNTIME_DIR}/Plugins
      ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} EXCLUDE_FROM_ALL)
  endif()
endforeach()
install(FILES ${PROJECT_SOURCE_DIR}/outside/encoders/Dll_Info_Config.xml DESTINATION ${KELVO_INSTALL_RUNTIME_DIR})

# The front ends load the engine from their own folder, so they live in the
# runtime folder; on Linux bin/ links to them (the loader resolves the link,
# so the program still finds its folder).
foreach(program kelvo-record kelvo-inspect)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${KELVO_INSTALL_RUNTIME_DIR})
    if(NOT KELVO_WINDOWS)
      file(RELATIVE_PATH link_target /${CMAKE_INSTALL_BINDIR} /${KELVO_INSTALL_RUNTIME_DIR}/${program})
      install(CODE "
        set(link \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/${program}\")
        file(MAKE_DIRECTORY \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
        message(STATUS \"Installing: \${link} -> ${link_target}\")
        file(CREATE_LINK \"${link_target}\" \"\${link}\" SYMBOLIC)")
    endif()
  endif()
endforeach()

install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/kelvo DESTINATION ${KELVO_INSTALL_INCLUDE_DIR}
  FILES_MATCHING PATTERN "*.h")
if(KELVO_WINDOWS)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/windows/README.txt DESTINATION .)
endif()

# find_package(Kelvo): Kelvo::kelvo and the folders, relative to wherever
# the package was installed (cmake --install --prefix moves it freely).
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/KelvoConfig.cmake.in
  ${PROJECT_BINARY_DIR}/package/KelvoConfig.cmake
  INSTALL_DESTINATION ${KELVO_INSTALL_CMAKE_DIR}
  PATH_VARS KELVO_INSTALL_INCLUDE_DIR KELVO_INSTALL_RUNTIME_DIR)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/package/KelvoConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMinorVersion ARCH_INDEPENDENT)
install(FILES ${PROJECT_BINARY_DIR}/package/KelvoConfig.cmake ${PROJECT_BINARY_DIR}/package/KelvoConfigVersion.cmake
  DESTINATION ${KELVO_INSTALL_CMAKE_DIR})

# kelvo.pc, also relative to its own folder.
file(RELATIVE_PATH KELVO_PC_PREFIX_FROM_PCDIR /${KELVO_INSTALL_DATA_DIR}/pkgconfig /)
string(REGEX REPLACE "/$" "" KELVO_PC_PREFIX_FROM_PCDIR "${KELVO_PC_PREFIX_FROM_PCDIR}")
if(KELVO_WINDOWS)
  set(KELVO_PC_LIBS "")
else()
  set(KELVO_PC_LIBS "-l${CMAKE_DL_LIBS}")
endif()
configure_file(${PROJECT_SOURCE_DIR}/cmake/kelvo.pc.in ${PROJECT_BINARY_DIR}/package/kelvo.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/package/kelvo.pc DESTINATION ${KELVO_INSTALL_DATA_DIR}/pkgconfig)

# The Windows package as one ZIP with one top folder: `cpack -G ZIP` in the
# build folder.
if(KELVO_WINDOWS)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_NAME kelvo)
  set(CPACK_PACKAGE_VENDOR "Kelvo developers")
  set(CPACK_PACKAGE_FILE_NAME kelvo-${PROJECT_VERSION}-windows-x64)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
  include(CPack)
endif()
