# The browser build (emscripten; web/build.sh configures it with the libraries web/deps.sh made in
# LUMARIS_WEB_PREFIX). What builds here so far: the system's subsystems, core to app, and the platform's
# document and resource parts, with the same sources as natively. Not yet here: the platform's browser
# backends (windows, the device on WebGL 2, sound and video), the embedded resources and the page.
set(LUMARIS_WEB_PREFIX "${CMAKE_SOURCE_DIR}/build/web-deps/prefix" CACHE PATH "web/deps.sh's prefix")
set(prefix ${LUMARIS_WEB_PREFIX})
if(NOT EXISTS ${prefix}/lib/libpugixml.a)
  message(FATAL_ERROR "no browser libraries in ${prefix}: run web/deps.sh (web/build.sh does)")
endif()
add_compile_options(-fexceptions)
add_link_options(-fexceptions)

add_library(web_pugixml STATIC IMPORTED)
set_target_properties(web_pugixml PROPERTIES IMPORTED_LOCATION ${prefix}/lib/libpugixml.a
  INTERFACE_INCLUDE_DIRECTORIES ${prefix}/include)
add_library(web_cli11 INTERFACE)
target_include_directories(web_cli11 INTERFACE ${prefix}/include)

# The platform's parts that need no window system, GL or media library.
file(GLOB platform_srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/platform/dom/*.cpp ${CMAKE_SOURCE_DIR}/platform/res/*.cpp)
add_library(lumaris_platform STATIC ${platform_srcs})
target_include_directories(lumaris_platform PUBLIC ${CMAKE_SOURCE_DIR})
target_compile_options(lumaris_platform PRIVATE ${LUMARIS_WARNINGS})
target_link_libraries(lumaris_platform PRIVATE web_pugixml)

include(cmake/Subsystem.cmake)
lumaris_subsystem(core DEPENDS lumaris_platform)
lumaris_subsystem(script DEPENDS lumaris_core)
lumaris_subsystem(media DEPENDS lumaris_core)
lumaris_subsystem(render DEPENDS lumaris_core lumaris_script)
lumaris_subsystem(fx DEPENDS lumaris_render lumaris_media)
lumaris_subsystem(demo DEPENDS lumaris_fx)
lumaris_subsystem(app DEPENDS lumaris_demo)
target_link_libraries(lumaris_app PRIVATE web_cli11)
