# Sanitizer and fuzzing builds, each in a build folder of its own (never the normal build):
#   -DLUMARIS_SANITIZE=address,undefined   our code, the program and the tests instrumented
#   -DLUMARIS_SANITIZE=thread              the same with ThreadSanitizer
#   -DLUMARIS_FUZZ=ON (clang)              adds the libFuzzer targets of fuzz/, with LUMARIS_SANITIZE if given
# The asset generators of tools/ stay uninstrumented: they only make the build's inputs.
set(LUMARIS_SANITIZE "" CACHE STRING "sanitizers for our code and tests (address,undefined or thread)")
option(LUMARIS_FUZZ "build the libFuzzer targets of fuzz/ (clang only)" OFF)

if(LUMARIS_FUZZ AND NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  message(FATAL_ERROR "LUMARIS_FUZZ needs clang (e.g. -DCMAKE_CXX_COMPILER=clang++-14 -DCMAKE_C_COMPILER=clang-14)")
endif()

set(LUMARIS_SANITIZE_COMPILE "")
set(LUMARIS_SANITIZE_LINK "")
if(LUMARIS_SANITIZE)
  list(APPEND LUMARIS_SANITIZE_COMPILE -fsanitize=${LUMARIS_SANITIZE} -fno-omit-frame-pointer)
  list(APPEND LUMARIS_SANITIZE_LINK -fsanitize=${LUMARIS_SANITIZE})
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # GCC's flow analysis sees through the instrumentation badly: libstdc++'s own <regex> then trips
    # -Wmaybe-uninitialized. The normal build keeps the warning.
    list(APPEND LUMARIS_SANITIZE_COMPILE -Wno-maybe-uninitialized)
  endif()
  if(LUMARIS_SANITIZE MATCHES "undefined")
    # A report is a failure, not a warning that scrolls by.
    list(APPEND LUMARIS_SANITIZE_COMPILE -fno-sanitize-recover=undefined)
  endif()
endif()
if(LUMARIS_FUZZ)
  list(APPEND LUMARIS_SANITIZE_COMPILE -fsanitize=fuzzer-no-link)
endif()

# Instruments every compiled target defined in the given source folders.
function(lumaris_sanitize_folders)
  if(NOT LUMARIS_SANITIZE_COMPILE)
    return()
  endif()
  foreach(dir ${ARGN})
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(t ${targets})
      get_target_property(type ${t} TYPE)
      if(type MATCHES "^(STATIC_LIBRARY|OBJECT_LIBRARY|EXECUTABLE|SHARED_LIBRARY)$")
        target_compile_options(${t} PRIVATE ${LUMARIS_SANITIZE_COMPILE})
        if(type STREQUAL "EXECUTABLE" OR type STREQUAL "SHARED_LIBRARY")
          target_link_options(${t} PRIVATE ${LUMARIS_SANITIZE_LINK})
        endif()
      endif()
    endforeach()
  endforeach()
endfunction()
