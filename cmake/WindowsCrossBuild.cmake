# The Windows cross build (cmake/toolchain-mingw-w64.cmake), included from the top CMakeLists.txt.
#
# - Brotli and libidn2 are Debian's sources cross-built by scripts/build-windows.sh into
#   OV_WINDOWS_DEPS_PREFIX; pkg-config finds them there, and only there.
# - The JSON library is Debian's header-only package, seen through a folder that holds nothing
#   else: the build machine's /usr/include must never enter a Windows compile.
# - The build-time generators (tools/) are built for the build machine by a nested build.
# - Tests run under wine (tests/windows/wine-run.sh), with a wine prefix of their own.

set(OV_WINDOWS_DEPS_PREFIX "" CACHE PATH "Libraries cross-built for Windows (scripts/build-windows.sh)")
if(NOT IS_DIRECTORY "${OV_WINDOWS_DEPS_PREFIX}/lib/pkgconfig")
  message(FATAL_ERROR "OV_WINDOWS_DEPS_PREFIX (${OV_WINDOWS_DEPS_PREFIX}) holds no cross-built "
                      "libraries: build with scripts/build-windows.sh")
endif()
set(ENV{PKG_CONFIG_LIBDIR} "${OV_WINDOWS_DEPS_PREFIX}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")

# -- JSON ------------------------------------------------------------------------------------
set(OV_JSON_INCLUDE_DIR "${CMAKE_BINARY_DIR}/nlohmann-json/include")
if(NOT EXISTS "/usr/include/nlohmann/json.hpp")
  message(FATAL_ERROR "nlohmann/json.hpp not found: install nlohmann-json3-dev")
endif()
file(MAKE_DIRECTORY "${OV_JSON_INCLUDE_DIR}")
file(CREATE_LINK /usr/include/nlohmann "${OV_JSON_INCLUDE_DIR}/nlohmann" SYMBOLIC)
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED GLOBAL)
set_target_properties(nlohmann_json::nlohmann_json PROPERTIES
  INTERFACE_INCLUDE_DIRECTORIES "${OV_JSON_INCLUDE_DIR}")

# -- Build-time generators, for the build machine -------------------------------------------------
include(ExternalProject)
find_program(OV_HOST_C_COMPILER NAMES cc gcc REQUIRED NO_CMAKE_FIND_ROOT_PATH)
find_program(OV_HOST_CXX_COMPILER NAMES c++ g++ REQUIRED NO_CMAKE_FIND_ROOT_PATH)
set(OV_HOST_TOOLS ov_local_page_gen ov_asset_table_gen ov_window_icon_gen)
set(host_tools_dir "${CMAKE_BINARY_DIR}/host-tools")
set(host_tool_files)
foreach(tool IN LISTS OV_HOST_TOOLS)
  list(APPEND host_tool_files "${host_tools_dir}/tools/${tool}")
endforeach()
ExternalProject_Add(ov_host_tools
  SOURCE_DIR "${PROJECT_SOURCE_DIR}"
  BINARY_DIR "${host_tools_dir}"
  CMAKE_ARGS -DOMBREVALLINE_HOST_TOOLS_ONLY=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo
             -DCMAKE_TOOLCHAIN_FILE= -DCMAKE_C_COMPILER=${OV_HOST_C_COMPILER}
             -DCMAKE_CXX_COMPILER=${OV_HOST_CXX_COMPILER}
  BUILD_COMMAND "${CMAKE_COMMAND}" --build "${host_tools_dir}" --target ${OV_HOST_TOOLS}
  INSTALL_COMMAND ""
  # The nested build is incremental: asking it every time keeps the tools up to date cheaply.
  BUILD_ALWAYS ON
  BUILD_BYPRODUCTS ${host_tool_files})
foreach(tool IN LISTS OV_HOST_TOOLS)
  add_executable(${tool} IMPORTED GLOBAL)
  set_target_properties(${tool} PROPERTIES IMPORTED_LOCATION "${host_tools_dir}/tools/${tool}")
  add_dependencies(${tool} ov_host_tools)
endforeach()

# -- Tests under wine ---------------------------------------------------------------------------
set(CMAKE_CROSSCOMPILING_EMULATOR
    "${PROJECT_SOURCE_DIR}/tests/windows/wine-run.sh;${CMAKE_BINARY_DIR}/wine-prefix")
# Listing a test program's cases needs wine too: do it when ctest runs, not while building.
set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)

# GoogleTest for the target, from Debian's sources (/usr/src/googletest). Defines the targets the
# tests link (GTest::gtest, GTest::gtest_main).
macro(ov_windows_googletest)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest "${CMAKE_BINARY_DIR}/googletest" EXCLUDE_FROM_ALL)
  if(NOT TARGET GTest::gtest)
    add_library(GTest::gtest ALIAS gtest)
    add_library(GTest::gtest_main ALIAS gtest_main)
  endif()
endmacro()

include(${CMAKE_CURRENT_LIST_DIR}/WindowsResources.cmake)
