# Delay-import libraries for the system DLLs that are not KnownDLLs (and for
# ws2_32, which the status-line mode never needs). Windows resolves the import
# table before main, searching the program's own folder first for any DLL not
# in KnownDLLs, so a DLL planted beside Pelloquin.exe would run in our process.
# A delay-imported DLL leaves the import table and is loaded at its first call
# through the program's delay-load hook, from System32 only
# (src/platform/win32/delay_imports_win32.cpp).
#
# Each library is made at configure time from mingw's own import library: every
# function it exports, less those the program supplies itself (EXCLUDE).
# Sets PELLOQUIN_DELAY_IMPORTS to the libraries, linked instead of -l<name>.
function(pelloquin_delay_import dll)
  cmake_parse_arguments(DELAY "" "" "EXCLUDE" ${ARGN})
  find_program(PELLOQUIN_DLLTOOL x86_64-w64-mingw32-dlltool REQUIRED)
  find_program(PELLOQUIN_NM x86_64-w64-mingw32-nm REQUIRED)
  find_library(import_${dll} NAMES lib${dll}.a REQUIRED)
  set(out ${CMAKE_BINARY_DIR}/delay_imports)
  file(MAKE_DIRECTORY ${out})
  execute_process(COMMAND ${PELLOQUIN_NM} ${import_${dll}} OUTPUT_VARIABLE symbols COMMAND_ERROR_IS_FATAL ANY)
  string(REGEX MATCHALL " I __imp_[A-Za-z0-9_@]+" imports "${symbols}")
  set(names)
  foreach(entry ${imports})
    string(REPLACE " I __imp_" "" name "${entry}")
    if(NOT name IN_LIST DELAY_EXCLUDE)
      list(APPEND names ${name})
    endif()
  endforeach()
  list(REMOVE_DUPLICATES names)
  list(SORT names)
  list(JOIN names "\n" exports)
  # Remade only when its exports change: every program links the library, so
  # a new time stamp on it would relink them all at each configure. The .def
  # is replaced last, so an interrupted run remakes the library next time.
  set(def ${out}/${dll}.def)
  set(lib ${out}/lib${dll}_delay.a)
  file(WRITE ${def}.new "LIBRARY ${dll}.dll\nEXPORTS\n${exports}\n")
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${def}.new ${def}
                  RESULT_VARIABLE def_differs OUTPUT_QUIET ERROR_QUIET)
  if(def_differs OR NOT EXISTS ${lib})
    execute_process(COMMAND ${PELLOQUIN_DLLTOOL} --input-def ${def}.new --output-delaylib ${lib}.new
                    COMMAND_ERROR_IS_FATAL ANY)
    file(RENAME ${lib}.new ${lib})
    file(RENAME ${def}.new ${def})
  else()
    file(REMOVE ${def}.new)
  endif()
  set(PELLOQUIN_DELAY_IMPORTS ${PELLOQUIN_DELAY_IMPORTS} ${lib} PARENT_SCOPE)
endfunction()

set(PELLOQUIN_DELAY_IMPORTS)
pelloquin_delay_import(bcrypt)
pelloquin_delay_import(mswsock)
# Boost.Asio starts Winsock from a static constructor, before main, in every
# mode; the program's own WSAStartup and WSACleanup take those calls, so that
# ws2_32 loads only when a socket is first used.
pelloquin_delay_import(ws2_32 EXCLUDE WSAStartup WSACleanup)
