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
#                   [TIMEOUT seconds] [RUN_SERIAL] [RESOURCE_LOCK name ...]
#                   [TEST_PREFIX text] [PROCESSORS n] [BUSY_CASES case...])
# Builds one GoogleTest program and registers each of its cases with CTest
# under one label (a program that needs two kinds of referee is two
# programs). Cases are listed right after the program is linked, side by
# side with the rest of the build; listing them when CTest starts would run
# every program's listing one after another before the first test (two
# minutes of a sanitizer build's start-ups).
# CORVANE_BIN_DIR, CORVANE_SOURCE_DIR and QT_QPA_PLATFORM=offscreen reach
# every case through `env`: discovered tests cannot carry list-valued
# properties, so the environment is not a test property.
# PROCESSORS: each case keeps about n processors busy for most of its run (a
# desktop of its own with the client on it, a sanitized client or player at
# work; tools/test_load measures it): see corvane_test_processors.
# Such cases also start early on a fresh tree (COST): they run only a few at
# once, and left to the end of a run they would run one after another while
# the rest of the machine idles. The other cases, which mostly wait, run at a
# lower priority (nice 5): where a small machine's processors are all busy,
# the cases that claimed processors (a desktop test's X server and client
# answering each other, the client walk) get them first, rather than an
# equal share with each of a dozen others.
# BUSY_CASES: the named cases (as GoogleTest names them, Suite.Case or
# Instance/Suite.Case/Param, without the TEST_PREFIX) each keep one processor
# busy for most of their run while the program's other cases mostly wait
# (tools/test_load measures it). Only those cases claim a processor, start
# early and run at the usual priority: a claim for every case of a program
# with a few heavy ones would hold back the many that wait
# (corvane_claim_cases).
function(corvane_add_gtest name)
  cmake_parse_arguments(ARG "RUN_SERIAL" "TIMEOUT;TEST_PREFIX;PROCESSORS"
                        "SOURCES;LIBS;LABELS;RESOURCE_LOCK;BUSY_CASES" ${ARGN})
  list(LENGTH ARG_LABELS label_count)
  if(NOT label_count EQUAL 1)
    message(FATAL_ERROR "corvane_add_gtest(${name}): give exactly one label")
  endif()
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gmock GTest::gtest_main Threads::Threads)
  set_property(GLOBAL APPEND PROPERTY CORVANE_TEST_TARGETS ${name})
  # A test program starts once a case; linked at a fixed address, it starts
  # without relocating its own data (half a million relocations in a
  # sanitizer build of a client test program).
  target_link_options(${name} PRIVATE -no-pie)
  # Compiled at -Og in the sanitizer build, as all of tests/ (tests/CMakeLists.txt).
  set(emulator /usr/bin/env CORVANE_BIN_DIR=${CMAKE_BINARY_DIR}/bin
               CORVANE_SOURCE_DIR=${CMAKE_SOURCE_DIR} QT_QPA_PLATFORM=offscreen)
  if(ARG_PROCESSORS AND ARG_BUSY_CASES)
    message(FATAL_ERROR "corvane_add_gtest(${name}): PROCESSORS claims for every case, "
                        "BUSY_CASES for some: give one")
  elseif(ARG_BUSY_CASES)
    list(PREPEND emulator ${CMAKE_SOURCE_DIR}/tests/support/nice_unless_claimed.sh)
  elseif(NOT ARG_PROCESSORS)
    list(PREPEND emulator /usr/bin/nice -n 5)
  endif()
  set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR "${emulator}")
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
  if(ARG_PROCESSORS)
    list(APPEND props RESOURCE_GROUPS "processors:${ARG_PROCESSORS}" COST 30)
  endif()
  # A prefix tells apart the cases of programs built from the same sources.
  gtest_discover_tests(${name} DISCOVERY_MODE POST_BUILD DISCOVERY_TIMEOUT 60
                       TEST_PREFIX "${ARG_TEST_PREFIX}" PROPERTIES ${props})
  if(ARG_BUSY_CASES)
    corvane_claim_cases(${name} "${ARG_TEST_PREFIX}" ${ARG_BUSY_CASES})
  endif()
endfunction()

# corvane_claim_cases(<program> <prefix> <case>...)
# Makes the named cases of a GoogleTest program (discovered after the build,
# so without properties at configure time) each claim one processor slot and
# start early, as PROCESSORS 1 does for every case. A script that CTest reads
# right after the program's discovered cases (both are TEST_INCLUDE_FILES of
# the folder, in the order they were added) sets the two properties; their
# priority follows the claim at run time (tests/support/
# nice_unless_claimed.sh, the program's command prefix). A parameterised
# case is named as GoogleTest names it (Instance/Suite.Case/Param): its test
# name goes on with its parameter's value, which may hold addresses that
# change from build to build. A named case that the built program does not
# have (renamed, removed) stops CTest with an error rather than running
# without its claim. Call it after the program's gtest_discover_tests
# (corvane_add_gtest does).
function(corvane_claim_cases program prefix)
  set(claimed "")
  foreach(case ${ARGN})
    string(APPEND claimed " [==[${prefix}${case}]==]")
  endforeach()
  set(file ${CMAKE_CURRENT_BINARY_DIR}/${program}_claims.cmake)
  # The discovered cases' script lists them in @program@_TESTS; before the
  # program is built there is no list, and no case to claim for.
  file(CONFIGURE OUTPUT ${file} @ONLY CONTENT [=[
# The cases of @program@ that claim a processor (corvane_claim_cases).
if(DEFINED @program@_TESTS)
  set(corvane_claimed@claimed@)
  set(corvane_found "")
  foreach(corvane_test IN LISTS @program@_TESTS)
    string(REGEX REPLACE "  # (GetParam[(][)]|TypeParam) = .*" "" corvane_case "${corvane_test}")
    list(FIND corvane_claimed "${corvane_case}" corvane_at)
    if(NOT corvane_at EQUAL -1)
      set_tests_properties("${corvane_test}" PROPERTIES RESOURCE_GROUPS processors:1 COST 30)
      list(APPEND corvane_found "${corvane_case}")
    endif()
  endforeach()
  foreach(corvane_case IN LISTS corvane_claimed)
    list(FIND corvane_found "${corvane_case}" corvane_at)
    if(corvane_at EQUAL -1)
      message(FATAL_ERROR "@program@: BUSY_CASES names ${corvane_case}, not one of its cases")
    endif()
  endforeach()
endif()
]=])
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${file})
endfunction()

# corvane_test_processors(<n> <test>...)
# Tests that keep about n processors busy from start to end (a desktop of
# their own with the client on it, a compiler) each draw n slots of the
# `processors` resource while they run. ./test.sh gives ctest a resource
# spec with one slot a processor of the machine it runs on, so a small
# machine runs only as many of them at once as it has processors, beside the
# many tests that mostly wait (those only count against ctest's -j), while a
# large one still runs many. Without a resource spec (a plain `ctest`) the
# claim is ignored.
function(corvane_test_processors n)
  set_tests_properties(${ARGN} PROPERTIES RESOURCE_GROUPS "processors:${n}")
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

# Libraries of the tree
#
# A shared library is assembled from static parts, each in its own folder.
# There are two kinds:
#  - deliverables (libhalvex.so, libzandor.so, ...): default visibility hidden,
#    a version script made from the parts' export lists, so each exports
#    exactly its C interface;
#  - internal libraries (libcorvane_base.so, libcorvane_media.so): the code
#    that several deliverables share and that holds process-wide state (the
#    handle table, INI write locks, the thread class's lock, the decoder lock,
#    the protect key, the sound system). Every deliverable links them
#    dynamically, so each such object exists once per process however many of
#    our libraries are loaded. Their parts keep default visibility.
# Folders outside an internal library link it through the namespaced name of
# one of its parts (platform::base, common::runtime, ...), which is an alias of
# the shared library itself; parts inside the same internal library link each
# other's static targets (platform_base, common_runtime, ...).
#
# corvane_part(<target>
#              [LIBRARY <lib>]        the library this part belongs to
#              [ALIAS <ns::name>]     the name other folders link
#              [EXPORTS <file>]       exported names (deliverable parts)
#              [SOURCES <file>...]    default: every *.cpp of the folder
#              [LINKS <item>...]      public link items
#              [PRIVATE_LINKS <item>...]
#              [QT <component>...])   Qt 6 components, found REQUIRED; AUTOMOC on
function(corvane_part target)
  cmake_parse_arguments(ARG "" "LIBRARY;ALIAS;EXPORTS" "SOURCES;LINKS;PRIVATE_LINKS;QT" ${ARGN})
  if(NOT ARG_SOURCES)
    file(GLOB ARG_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  endif()
  add_library(${target} STATIC ${ARG_SOURCES})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${target} PUBLIC ${ARG_LINKS} PRIVATE ${ARG_PRIVATE_LINKS})
  if(ARG_QT)
    find_package(Qt6 REQUIRED COMPONENTS ${ARG_QT})
    foreach(component ${ARG_QT})
      target_link_libraries(${target} PUBLIC Qt6::${component})
    endforeach()
    set_target_properties(${target} PROPERTIES AUTOMOC ON)
  endif()
  if(ARG_LIBRARY)
    if(ARG_EXPORTS)
      corvane_library_part(${ARG_LIBRARY} ${target} EXPORTS ${ARG_EXPORTS})
    else()
      corvane_library_part(${ARG_LIBRARY} ${target})
    endif()
  endif()
  get_property(internal GLOBAL PROPERTY ${ARG_LIBRARY}_INTERNAL)
  if(internal)
    set_target_properties(${target} PROPERTIES CXX_VISIBILITY_PRESET default
                          C_VISIBILITY_PRESET default VISIBILITY_INLINES_HIDDEN OFF)
    if(ARG_ALIAS)
      set_property(GLOBAL APPEND PROPERTY ${ARG_LIBRARY}_ALIASES ${ARG_ALIAS})
    endif()
    # What the part needs of its users' builds (Qt's headers, the other
    # internal libraries) passes on through the shared library.
    set(public_links ${ARG_LINKS})
    foreach(component ${ARG_QT})
      list(APPEND public_links Qt6::${component})
    endforeach()
    set_property(GLOBAL APPEND PROPERTY ${ARG_LIBRARY}_PUBLIC_LINKS ${public_links})
  elseif(ARG_ALIAS)
    add_library(${ARG_ALIAS} ALIAS ${target})
  endif()
endfunction()

# corvane_unity_alone(<file>...)
# Takes files (paths from the source root) out of the unity build: each is
# then compiled alone, in every folder whose targets list it. A target of one
# source keeps it as it is (nothing to gain, and GCC would take the file for
# a header). Call it at the end of the top-level list, when every folder is
# known.
function(corvane_unity_alone)
  set(dirs ${PROJECT_SOURCE_DIR})
  set(todo ${PROJECT_SOURCE_DIR})
  while(todo)
    list(POP_FRONT todo dir)
    get_property(children DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    list(APPEND dirs ${children})
    list(APPEND todo ${children})
  endwhile()
  foreach(file ${ARGN})
    set(owners "")
    foreach(dir ${dirs})
      string(FIND "${PROJECT_SOURCE_DIR}/${file}" "${dir}/" at)
      if(at EQUAL 0)
        list(APPEND owners ${dir})
      endif()
    endforeach()
    set_source_files_properties(${PROJECT_SOURCE_DIR}/${file} DIRECTORY ${owners}
                                PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  endforeach()
  foreach(dir ${dirs})
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target ${targets})
      get_target_property(sources ${target} SOURCES)
      list(FILTER sources INCLUDE REGEX "\\.(cpp|cc|cxx|c)$")
      list(LENGTH sources count)
      if(count LESS 2)
        set_target_properties(${target} PROPERTIES UNITY_BUILD OFF)
      endif()
    endforeach()
  endforeach()
endfunction()

# corvane_internal_library(<lib>)
#   declares lib<lib>.so an internal library; call it before its parts.
function(corvane_internal_library lib)
  set_property(GLOBAL PROPERTY ${lib}_INTERNAL TRUE)
endfunction()

# corvane_library_part(<library> <static-target> [EXPORTS <file>])
#   registers a static target as a part of a library (corvane_part calls it).
function(corvane_library_part lib target)
  cmake_parse_arguments(ARG "" "EXPORTS" "" ${ARGN})
  set_property(GLOBAL APPEND PROPERTY ${lib}_PARTS ${target})
  if(ARG_EXPORTS)
    set_property(GLOBAL APPEND PROPERTY ${lib}_EXPORT_LISTS
                 ${CMAKE_CURRENT_SOURCE_DIR}/${ARG_EXPORTS})
    corvane_exports_alone(${target} ${CMAKE_CURRENT_SOURCE_DIR}/${ARG_EXPORTS})
  endif()
endfunction()

# corvane_exports_alone(<static-target> <exports-file>)
#   compiles alone each source of the part that names an exported function.
#   A program may link the library and, through a tool, the static part too;
#   the linker then takes from the part only the objects it needs. Were an
#   exported function merged into one object with an internal one, the
#   program would take its own copy of the function, with state of its own
#   (a connection the library made unknown to it).
function(corvane_exports_alone target exports)
  if(NOT CMAKE_UNITY_BUILD)
    return()
  endif()
  file(STRINGS ${exports} lines)
  set(names "")
  foreach(line ${lines})
    if(line MATCHES "^[ \t]*([A-Za-z_][A-Za-z0-9_]*)")
      list(APPEND names ${CMAKE_MATCH_1})
    endif()
  endforeach()
  get_target_property(sources ${target} SOURCES)
  list(FILTER sources INCLUDE REGEX "\\.(cpp|cc|cxx|c)$")
  foreach(source ${sources})
    get_filename_component(path ${source} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    file(READ ${path} text)
    foreach(name ${names})
      string(FIND "${text}" "${name}(" at)
      if(NOT at EQUAL -1)
        set_source_files_properties(${path} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
        break()
      endif()
    endforeach()
  endforeach()
endfunction()

# corvane_assemble_shared(<library>)
#   builds lib<library>.so from every registered part, each taken whole with
#   raw linker flags (not CMake's WHOLE_ARCHIVE feature, which would forbid
#   linking a part normally anywhere else). A deliverable gets a version
#   script made from the parts' lists, so it exports exactly those names; the
#   sorted list is written to <binary-dir>/<library>.exports for the export
#   tests. An internal library exports its parts' symbols and gets the
#   aliases its parts asked for.
function(corvane_assemble_shared lib)
  get_property(parts GLOBAL PROPERTY ${lib}_PARTS)
  get_property(internal GLOBAL PROPERTY ${lib}_INTERNAL)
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
  if(internal)
    find_package(Threads REQUIRED)
    target_include_directories(${lib} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${lib} PUBLIC Threads::Threads)
    # The parts' public links, but for the parts themselves (already inside).
    get_property(public_links GLOBAL PROPERTY ${lib}_PUBLIC_LINKS)
    if(public_links)
      list(REMOVE_DUPLICATES public_links)
      list(REMOVE_ITEM public_links ${parts})
      target_link_libraries(${lib} PUBLIC ${public_links})
    endif()
    if(NOT CORVANE_SANITIZE)
      target_link_options(${lib} PRIVATE "-Wl,--no-undefined")
    endif()
    get_property(aliases GLOBAL PROPERTY ${lib}_ALIASES)
    foreach(alias ${aliases})
      add_library(${alias} ALIAS ${lib})
    endforeach()
    return()
  endif()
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
  corvane_export_only(${lib} ${map_file})
endfunction()

# corvane_links_qt_widgets(<target> <out-var>)
#   sets <out-var> to what the target's link closure holds of Qt: WIDGETS
#   (Qt6::Widgets), OTHER (only other Qt modules) or NONE.
function(corvane_links_qt_widgets target out)
  set(todo ${target})
  set(seen "")
  set(found NONE)
  while(todo)
    list(POP_FRONT todo item)
    if(item IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${item})
    if(item MATCHES "^Qt6::Widgets$")
      set(${out} WIDGETS PARENT_SCOPE)
      return()
    elseif(item MATCHES "^Qt6::")
      set(found OTHER)
    endif()
    if(NOT TARGET ${item})
      continue()
    endif()
    get_target_property(aliased ${item} ALIASED_TARGET)
    if(aliased)
      list(APPEND todo ${aliased})
      continue()
    endif()
    # An interface library has only the links it passes on.
    set(link_properties INTERFACE_LINK_LIBRARIES)
    get_target_property(type ${item} TYPE)
    if(NOT type STREQUAL "INTERFACE_LIBRARY")
      list(APPEND link_properties LINK_LIBRARIES)
    endif()
    set(links "")
    foreach(property ${link_properties})
      get_target_property(listed ${item} ${property})
      if(listed)
        list(APPEND links ${listed})
      endif()
    endforeach()
    foreach(link ${links})
      # $<LINK_ONLY:x> and the like: the name inside.
      string(REGEX REPLACE "^\\$<[A-Z_]+:(.*)>$" "\\1" link "${link}")
      if(NOT link MATCHES "[$<>]")
        list(APPEND todo ${link})
      endif()
    endforeach()
  endwhile()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# corvane_test_precompiled_headers(<target>...)
# The tests' compiler runs read GoogleTest's headers and most of them Qt's
# widget headers too, several seconds of each run before a line of the test
# is compiled: those are compiled once, in two precompiled headers, and taken
# by every test target of the same kind (with Qt's widgets, or an executable
# without Qt). Call it from tests/ once every test target exists: the
# precompiled headers are made with the same options as the tests there (a
# precompiled header made with other options would not be taken).
function(corvane_test_precompiled_headers)
  set(common <gtest/gtest.h> <algorithm> <atomic> <chrono> <condition_variable> <cstdint>
             <cstdlib> <cstring> <filesystem> <fstream> <functional> <map> <memory> <mutex>
             <optional> <set> <sstream> <string> <thread> <vector>)
  set(widgets <QApplication> <QComboBox> <QDialog> <QImage> <QLabel> <QLineEdit> <QPainter>
              <QPushButton> <QTimer> <QWidget>)
  file(CONFIGURE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/test_headers.cpp
       CONTENT "// Compiles the tests' precompiled headers; links to nothing of use.\n")
  # Made as the test programs are made (executables), so with their options.
  add_executable(test_headers_plain ${CMAKE_CURRENT_BINARY_DIR}/test_headers.cpp)
  target_link_libraries(test_headers_plain PRIVATE GTest::gtest_main Threads::Threads)
  target_precompile_headers(test_headers_plain PRIVATE ${common})
  add_executable(test_headers_widgets ${CMAKE_CURRENT_BINARY_DIR}/test_headers.cpp)
  target_link_libraries(test_headers_widgets PRIVATE GTest::gtest_main Threads::Threads
                        Qt6::Widgets)
  target_precompile_headers(test_headers_widgets PRIVATE ${common} ${widgets})
  foreach(target ${ARGN})
    corvane_links_qt_widgets(${target} qt)
    get_target_property(type ${target} TYPE)
    if(qt STREQUAL "WIDGETS")
      target_precompile_headers(${target} REUSE_FROM test_headers_widgets)
    elseif(qt STREQUAL "NONE" AND type STREQUAL "EXECUTABLE")
      target_precompile_headers(${target} REUSE_FROM test_headers_plain)
    endif()
  endforeach()
endfunction()
