# kolvu_add_test(<name> [SOURCES <file>...] [LIBRARIES <target>...]
#                [HOST_PROCESS] [RUNS_HOST] [COUNTS_ALLOCATIONS])
#
# Adds the GoogleTest program <name>, built from <name>.cpp and SOURCES (relative to the calling
# folder), and each of its tests to CTest. The program links LIBRARIES, or when none are named
# kolvu_test_support (the plug-in's objects, the stand-in host and the shared fixtures). The needs:
#   HOST_PROCESS        the program stands where the host does and loads kolvu.so, whose path it
#                       finds in the environment variable KOLVU_PLUGIN: it carries the stand-in
#                       and the libraries the host supplies, never the plug-in's own code
#   RUNS_HOST           the program starts kolvu-host as a process of its own: it is told the paths
#                       of kolvu-host, kolvu.so and the stand-in library (KOLVU_HOST_PATH,
#                       KOLVU_PLUGIN_PATH, KOLVU_STANDIN_PATH) and links nothing of the host
#   COUNTS_ALLOCATIONS  the program counts heap allocations (the replaced operator new of
#                       tests/support/counting)
function(kolvu_add_test name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "HOST_PROCESS;RUNS_HOST;COUNTS_ALLOCATIONS" ""
    "SOURCES;LIBRARIES")
  if(arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "kolvu_add_test(${name}): unknown arguments ${arg_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT arg_LIBRARIES AND NOT arg_HOST_PROCESS AND NOT arg_RUNS_HOST)
    set(arg_LIBRARIES kolvu_test_support)
  endif()

  add_executable(${name} ${name}.cpp ${arg_SOURCES})
  target_link_libraries(${name} PRIVATE ${arg_LIBRARIES} GTest::gtest_main)
  set(properties)
  if(arg_HOST_PROCESS)
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
    target_link_libraries(${name} PRIVATE kolvu_host_process)
    add_dependencies(${name} kolvu)
    set(properties PROPERTIES ENVIRONMENT "KOLVU_PLUGIN=$<TARGET_FILE:kolvu>")
  endif()
  if(arg_RUNS_HOST)
    target_include_directories(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
    target_compile_definitions(${name} PRIVATE
      KOLVU_HOST_PATH="$<TARGET_FILE:kolvu-host>"
      KOLVU_PLUGIN_PATH="$<TARGET_FILE:kolvu>"
      KOLVU_STANDIN_PATH="$<TARGET_FILE:kolvu_standin>")
    add_dependencies(${name} kolvu-host kolvu)
  endif()
  if(arg_COUNTS_ALLOCATIONS)
    target_link_libraries(${name} PRIVATE kolvu_allocation_counter)
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 ${properties})
endfunction()
