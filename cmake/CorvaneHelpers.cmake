# Helpers shared by every folder of the tree.

# Adds every immediate sub-folder of the current source folder that holds a
# CMakeLists.txt, so that folders owned by different work can be added
# without editing a shared list.
function(corvane_add_subfolders)
  file(GLOB children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR}
       ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT children)
  foreach(child ${children})
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${child}
       AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()

# corvane_add_gtest(<name> SOURCES ... [LIBS ...] LABELS unit|net|gui|media|sound
#                   [TIMEOUT seconds] [RUN_SERIAL] [RESOURCE_LOCK name ...])
# Builds one GoogleTest program and registers each of its cases with CTest
# under one label (a program that needs two kinds of referee is two
# programs). Cases are discovered when CTest runs, not at build time.
# CORVANE_BIN_DIR, CORVANE_SOURCE_DIR and QT_QPA_PLATFORM=offscreen reach
# every case through `env`: discovered tests cannot carry list-valued
# properties, so the environment is not a test property.
function(corvane_add_gtest name)
  cmake_parse_arguments(ARG "RUN_SERIAL" "TIMEOUT" "SOURCES;LIBS;LABELS;RESOURCE_LOCK" ${ARGN})
  list(LENGTH ARG_LABELS label_count)
  if(NOT label_count EQUAL 1)
    message(FATAL_ERROR "corvane_add_gtest(${name}): give exactly one label")
  endif()
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gmock GTest::gtest_main Threads::Threads)
  set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR
    "/usr/bin/env;CORVANE_BIN_DIR=${CMAKE_BINARY_DIR}/bin;CORVANE_SOURCE_DIR=${CMAKE_SOURCE_DIR};QT_QPA_PLATFORM=offscreen")
  set(props LABELS ${ARG_LABELS} TIMEOUT ${ARG_TIMEOUT})
  if(ARG_RUN_SERIAL)
    list(APPEND props RUN_SERIAL TRUE)
  endif()
  list(LENGTH ARG_RESOURCE_LOCK lock_count)
  if(lock_count GREATER 1)
    message(FATAL_ERROR "corvane_add_gtest(${name}): give at most one RESOURCE_LOCK")
  endif()
  if(ARG_RESOURCE_LOCK)
    list(APPEND props RESOURCE_LOCK ${ARG_RESOURCE_LOCK})
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                       PROPERTIES ${props})
endfunction()

# corvane_export_only(<target> <version-script>)
# Links a shared library with a version script so that it exports exactly the
# names the script lists.
function(corvane_export_only target script)
  target_link_options(${target} PRIVATE "-Wl,--version-script=${script}")
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${script})
  if(NOT CORVANE_SANITIZE)
    target_link_options(${target} PRIVATE "-Wl,--no-undefined")
  endif()
endfunction()

# A shared library of the tree is assembled from static parts, each in its own
# folder with its own list of exported names (one name a line, '#' comments).
#
# corvane_library_part(<library> <static-target> [EXPORTS <file>])
#   registers a part; call it in the part's folder. Parts link each other (and
#   programs link parts) the ordinary way.
# corvane_assemble_shared(<library>)
#   builds lib<library>.so from every registered part, each taken whole with
#   raw linker flags (not CMake's WHOLE_ARCHIVE feature, which would forbid
#   linking a part normally anywhere else), with a
#   version script made from the parts' lists, so it exports exactly those
#   names. The sorted list is written to <binary-dir>/<library>.exports for
#   the tests that check the exports.
function(corvane_library_part lib target)
  cmake_parse_arguments(ARG "" "EXPORTS" "" ${ARGN})
  set_property(GLOBAL APPEND PROPERTY ${lib}_PARTS ${target})
  if(ARG_EXPORTS)
    set_property(GLOBAL APPEND PROPERTY ${lib}_EXPORT_LISTS
                 ${CMAKE_CURRENT_SOURCE_DIR}/${ARG_EXPORTS})
  endif()
endfunction()

function(corvane_assemble_shared lib)
  get_property(parts GLOBAL PROPERTY ${lib}_PARTS)
  get_property(lists GLOBAL PROPERTY ${lib}_EXPORT_LISTS)
  set(names "")
  foreach(list_file ${lists})
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${list_file})
    file(STRINGS ${list_file} lines)
    foreach(line ${lines})
      string(REGEX REPLACE "#.*" "" line "${line}")
      string(STRIP "${line}" line)
      if(line)
        list(APPEND names ${line})
      endif()
    endforeach()
  endforeach()
  list(SORT names)
  list(REMOVE_DUPLICATES names)
  set(map "{\n")
  if(names)
    string(APPEND map "  global:\n")
  endif()
  foreach(n ${names})
    string(APPEND map "    ${n};\n")
  endforeach()
  string(APPEND map "  local:\n    *;\n};\n")
  set(map_file ${CMAKE_CURRENT_BINARY_DIR}/${lib}.map)
  file(CONFIGURE OUTPUT ${map_file} CONTENT "${map}")
  string(REPLACE ";" "\n" plain "${names}")
  file(CONFIGURE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/${lib}.exports CONTENT "${plain}\n")
  file(CONFIGURE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/${lib}_assembled.cpp
       CONTENT "// lib${lib}.so is made of its static parts; this unit is empty.\n")
  add_library(${lib} SHARED ${CMAKE_CURRENT_BINARY_DIR}/${lib}_assembled.cpp)
  if(parts)
    set(archives "")
    foreach(part ${parts})
      list(APPEND archives "$<TARGET_FILE:${part}>")
    endforeach()
    # The parts again after the whole archives bring their own dependencies;
    # their objects are already in, so nothing is taken twice.
    target_link_libraries(${lib} PRIVATE "-Wl,--whole-archive" ${archives}
                          "-Wl,--no-whole-archive" ${parts})
  endif()
  corvane_export_only(${lib} ${map_file})
endfunction()
