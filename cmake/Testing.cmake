find_package(GTest REQUIRED)

# The suites the ThreadSanitizer run covers: that build makes only these (and what they link).
add_custom_target(wxp_threaded_tests)

# wxp_add_test(name SOURCES a.cpp ... LIBS lib ... [THREADED])
# One test executable is one CTest test, run by tests/support's main(). THREADED marks suites
# that the ThreadSanitizer run covers (label "threaded").
function(wxp_add_test name)
  cmake_parse_arguments(ARG "THREADED;GUI" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  wxp_warnings(${name})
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
