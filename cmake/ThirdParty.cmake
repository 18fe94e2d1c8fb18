# Boost.Asio/Beast and nlohmann/json are header-only, from Debian's packages.
# The cross compiler must not see /usr/include itself (it would pick up glibc's
# headers), so it gets a directory of its own holding links to those two trees.
if(WIN32)
  set(PELLOQUIN_SYSDEPS ${CMAKE_BINARY_DIR}/sysdeps/include)
  file(MAKE_DIRECTORY ${PELLOQUIN_SYSDEPS})
  foreach(tree boost nlohmann)
    if(NOT EXISTS ${PELLOQUIN_SYSDEPS}/${tree})
      file(CREATE_LINK /usr/include/${tree} ${PELLOQUIN_SYSDEPS}/${tree} SYMBOLIC)
    endif()
  endforeach()
  add_library(pelloquin_thirdparty INTERFACE)
  target_include_directories(pelloquin_thirdparty SYSTEM INTERFACE ${PELLOQUIN_SYSDEPS})
  include(${CMAKE_CURRENT_LIST_DIR}/DelayImports.cmake)
  target_link_libraries(pelloquin_thirdparty INTERFACE ${PELLOQUIN_DELAY_IMPORTS})
else()
  # Static libcrypto: the program starts faster without relocating a 4 MiB library.
  set(OPENSSL_USE_STATIC_LIBS TRUE)
  find_package(OpenSSL REQUIRED COMPONENTS Crypto)
  find_package(Threads REQUIRED)
  add_library(pelloquin_thirdparty INTERFACE)
  target_link_libraries(pelloquin_thirdparty INTERFACE OpenSSL::Crypto Threads::Threads)
endif()
target_compile_definitions(pelloquin_thirdparty INTERFACE BOOST_ASIO_NO_DEPRECATED BOOST_BEAST_USE_STD_STRING_VIEW)

# GoogleTest from the sources that Debian's googletest package ships, for both
# builds. Without them (a machine set up only to build and run the program) the
# tests and benchmarks are left out.
if(EXISTS /usr/src/googletest/CMakeLists.txt)
  set(PELLOQUIN_TESTS ON)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
  set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
else()
  set(PELLOQUIN_TESTS OFF)
  message(STATUS "GoogleTest's sources are not installed: building the program alone")
endif()
