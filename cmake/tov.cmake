# Helpers that give every subsystem the same shape: one static library per folder.

# tov_subsystem(NAME DEPS...): builds src/NAME/*.cpp into the static library tov_NAME.
function(tov_subsystem name)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${name}/*.cpp)
  if(sources)
    add_library(tov_${name} STATIC ${sources})
    target_include_directories(tov_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(tov_${name} PUBLIC ${ARGN} PRIVATE tov_warnings)
  else()
    add_library(tov_${name} INTERFACE)
    target_include_directories(tov_${name} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(tov_${name} INTERFACE ${ARGN})
  endif()
endfunction()

# tov_test_suite(NAME LIBS...): builds tests/NAME/*.cpp into test_NAME and registers its cases.
function(tov_test_suite name)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${name}/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(test_${name} ${sources})
  target_link_libraries(test_${name} PRIVATE ${ARGN} tov_testsupport GTest::gtest GTest::gmock
                        GTest::gtest_main tov_warnings)
  target_compile_definitions(test_${name} PRIVATE TOV_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
                             TOV_BINARY_DIR="${PROJECT_BINARY_DIR}")
  # Tests that open a window share the one display: they take turns (a window taking the focus
  # or the pointer of another makes both flaky), the others run side by side. They are the
  # ones whose names hold "Sdl", and WindowRun.
  set(display_tests "*Sdl*:WindowRun.*")
  gtest_discover_tests(test_${name} DISCOVERY_TIMEOUT 60 TEST_FILTER "-${display_tests}"
                       PROPERTIES LABELS ${name})
  gtest_discover_tests(test_${name} DISCOVERY_TIMEOUT 60 TEST_FILTER "${display_tests}"
                       PROPERTIES LABELS ${name} RESOURCE_LOCK display)
endfunction()
