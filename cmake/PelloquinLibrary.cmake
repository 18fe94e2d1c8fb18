# One static library per folder under src/, linked one way. Other code sees a
# library's headers ("dashboard/gate.h") only when it links that library: each
# library publishes an include root of its own that holds nothing but a link to
# its folder, so an include across the layers' direction is a build error.
function(pelloquin_library name)
  cmake_parse_arguments(LIB "" "" "LINKS" ${ARGN})
  set(target pelloquin_${name})
  add_library(${target} STATIC)
  set(root ${PROJECT_BINARY_DIR}/include/${name})
  file(MAKE_DIRECTORY ${root})
  file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR} ${root}/${name} SYMBOLIC)
  target_include_directories(${target} PUBLIC ${root})
  target_link_libraries(${target} PUBLIC ${LIB_LINKS})
  target_compile_options(${target} PRIVATE ${PELLOQUIN_WARNINGS})
endfunction()
