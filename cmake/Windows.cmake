# What the Windows build takes in place of Debian's packages: the Qt-free programs
# and driver libraries, cross-built with cmake/mingw-w64-x86_64.cmake and tested under wine.

# Programs, driver libraries and tests in one folder: Windows finds a program's
# DLLs beside it.
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
# usbdriver_sim.dll, as the driver libraries are named on Windows.
set(CMAKE_SHARED_LIBRARY_PREFIX "")
# Installed the same way: one folder (packaging/Windows.cmake).
set(CMAKE_INSTALL_BINDIR .)

# GoogleTest built from Debian's sources (package googletest) with this compiler.
set(INSTALL_GTEST OFF)
set(BUILD_GMOCK OFF)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)

# CLI11 and nlohmann-json are headers only: a folder of links to Debian's keeps the
# rest of /usr/include off the cross compiler's path.
set(header_only ${CMAKE_BINARY_DIR}/header-only)
file(MAKE_DIRECTORY ${header_only})
foreach(folder CLI nlohmann)
  if(NOT EXISTS /usr/include/${folder})
    message(FATAL_ERROR "no /usr/include/${folder}: scripts/windows installs it")
  endif()
  file(CREATE_LINK /usr/include/${folder} ${header_only}/${folder} SYMBOLIC)
endforeach()
add_library(CLI11::CLI11 INTERFACE IMPORTED)
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
set_target_properties(CLI11::CLI11 nlohmann_json::nlohmann_json PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${header_only})

# Tests and test discovery run the programs under wine, in a prefix of this tree's own.
find_program(T728K_WINE NAMES wine64 PATHS /usr/lib/wine NO_DEFAULT_PATH)
find_program(T728K_WINE NAMES wine64 wine REQUIRED)
find_program(T728K_WINESERVER NAMES wineserver64 wineserver PATHS /usr/lib/wine REQUIRED)
set(T728K_WINEPREFIX ${CMAKE_BINARY_DIR}/wine/prefix)
configure_file(${CMAKE_CURRENT_LIST_DIR}/wine-run.in ${CMAKE_BINARY_DIR}/wine-run
               FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE
               @ONLY)
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_BINARY_DIR}/wine-run)

# libpq, built from Debian's PostgreSQL source by scripts/windows (cmake/libpq-mingw.sh)
# and linked statically, under the name Linux's pkg-config gives it.
set(T728K_LIBPQ ${CMAKE_BINARY_DIR}/libpq CACHE PATH "the static libpq for MinGW-w64 (cmake/libpq-mingw.sh)")
if(NOT EXISTS ${T728K_LIBPQ}/VERSION)
  message(FATAL_ERROR "no libpq in ${T728K_LIBPQ}: scripts/windows builds it")
endif()
foreach(part pgcommon pgport)
  add_library(libpq_${part} STATIC IMPORTED)
  set_target_properties(libpq_${part} PROPERTIES IMPORTED_LOCATION ${T728K_LIBPQ}/lib/lib${part}.a)
endforeach()
# pgport's sockets: ws2_32 after it on every link line, whatever else named ws2_32 before.
set_target_properties(libpq_pgport PROPERTIES INTERFACE_LINK_LIBRARIES ws2_32)
add_library(PkgConfig::PQ STATIC IMPORTED)
set_target_properties(PkgConfig::PQ PROPERTIES IMPORTED_LOCATION ${T728K_LIBPQ}/lib/libpq.a
  INTERFACE_INCLUDE_DIRECTORIES ${T728K_LIBPQ}/include
  INTERFACE_LINK_LIBRARIES "libpq_pgcommon;libpq_pgport;ws2_32;secur32;shell32;advapi32")
