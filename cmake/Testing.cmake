find_package(GTest REQUIRED)

# The test executables' own sources are compiled without optimisation: they drive the libraries,
# which keep the build's flags (and so are what is tested), and a test source at -O2 took three
# times as long to compile as at -O0, most of the suite's build. WXP_TEST_CODEGEN="" keeps the
# build's flags for them too.
set(WXP_TEST_CODEGEN "-O0" CACHE STRING "Optimisation flags of the test executables' own sources")

# The suites the ThreadSanitizer run covers: that build makes only these (and what they link).
add_custom_target(wxp_threaded_tests)

# wxp_add_test(name SOURCES a.cpp ... LIBS lib ... [THREADED])
# One test executable is one CTest test, run by tests/support's main(). THREADED marks suites
# that the ThreadSanitizer run covers (label "threaded").
function(wxp_add_test name)
  cmake_parse_arguments(ARG "THREADED;GUI" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  wxp_warnings(${name})
  target_compile_options(${name} PRIVATE ${WXP_TEST_CODEGEN})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest wxp_gtest_main)
  add_test(NAME ${name} COMMAND ${name})
  set(labels "")
  if(ARG_THREADED)
    list(APPEND labels threaded)
    add_dependencies(wxp_threaded_tests ${name})
  endif()
  if(ARG_GUI)
    list(APPEND labels gui)
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
  endif()
  if(labels)
    set_tests_properties(${name} PROPERTIES LABELS "${labels}")
  endif()
  set_tests_properties(${name} PROPERTIES TIMEOUT 300)
endfunction()
