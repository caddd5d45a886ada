# One static library per subsystem folder, made of every .cpp in it, linking only the libraries below it
# (DEPENDS); the link line follows from that order, with nothing to rescan.
function(lumaris_subsystem name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "DEPENDS")
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${name}/*.cpp)
  list(FILTER srcs EXCLUDE REGEX "/${name}/main/")
  add_library(lumaris_${name} STATIC ${srcs})
  target_include_directories(lumaris_${name} PUBLIC ${CMAKE_SOURCE_DIR})
  target_compile_options(lumaris_${name} PRIVATE ${LUMARIS_WARNINGS})
  target_link_libraries(lumaris_${name} PUBLIC ${arg_DEPENDS})
endfunction()

# One GoogleTest executable per tests/ folder.
function(lumaris_test_folder name)
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${name}/*.cpp)
  if(NOT srcs)
    return()
  endif()
  add_executable(test_${name} ${srcs})
  target_compile_options(test_${name} PRIVATE ${LUMARIS_WARNINGS})
  target_include_directories(test_${name} PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(test_${name} PRIVATE lumaris_program GTest::gtest GTest::gmock GTest::gtest_main)
  if(name STREQUAL "platform" OR name STREQUAL "host")
    # Tests of the platform layer and the host services drive their libraries directly.
    target_link_libraries(test_${name} PRIVATE PkgConfig::SDL2 PkgConfig::EPOXY PkgConfig::GST PkgConfig::PUGIXML
                          PkgConfig::STB)
  endif()
  if(name STREQUAL "e2e")
    # The run under Xvfb looks at the screen and types through Xlib.
    target_link_libraries(test_${name} PRIVATE X11)
  endif()
  set_target_properties(test_${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
  # The quick tier (`ctest -L quick`) is every folder's tests but e2e's: unit and pixel tests inside their
  # own process, with no server, X server, root, package or run of the program. e2e runs those, so a test
  # lands in the full tier by being written there; tests/tiers/check-quick.sh keeps the rest honest.
  set(tier quick)
  if(name STREQUAL "e2e")
    set(tier e2e)
  endif()
  # The tests' environment comes with lumaris_test_environment(): a list given here as PROPERTIES would be
  # split into properties of their own on the way to the tests.
  gtest_discover_tests(test_${name} WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/bin PROPERTIES LABELS ${tier}
    DISCOVERY_TIMEOUT 60)
  set_property(DIRECTORY APPEND PROPERTY LUMARIS_TEST_LISTS test_${name}_TESTS)
endfunction()

# Every test the folders' executables hold runs with the program's path, SDL's offscreen driver and the
# driver's GL debug messages (a GL fault fails the test: platform/gfx/GlDebug.h). Applied by a script that
# ctest reads after the discovered tests.
function(lumaris_test_environment)
  get_property(lists DIRECTORY PROPERTY LUMARIS_TEST_LISTS)
  set(environment "LUMARIS_BIN=$<TARGET_FILE:lumaris>;SDL_VIDEODRIVER=offscreen;LUMARIS_GL_DEBUG=1")
  set(script "")
  foreach(list ${lists})
    string(APPEND script "if(${list})\n  set_tests_properties(\${${list}} PROPERTIES ENVIRONMENT \"${environment}\")\nendif()\n")
  endforeach()
  file(GENERATE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/test_environment.cmake CONTENT "${script}")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${CMAKE_CURRENT_BINARY_DIR}/test_environment.cmake)
endfunction()
