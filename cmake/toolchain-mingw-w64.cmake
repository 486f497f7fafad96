# Cross build for 64-bit Windows with Debian's MinGW-w64 toolchain (posix threads, for std::thread
# and std::mutex).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(OV_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${OV_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${OV_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${OV_MINGW_TRIPLE}-windres)
set(CMAKE_AR ${OV_MINGW_TRIPLE}-ar CACHE FILEPATH "Archiver")
set(CMAKE_RANLIB ${OV_MINGW_TRIPLE}-ranlib CACHE FILEPATH "Archive indexer")

# Libraries and headers come from the MinGW tree and from the folder of libraries cross-built from
# Debian's sources (OV_WINDOWS_DEPS_PREFIX), never from the build machine's own /usr.
set(CMAKE_FIND_ROOT_PATH /usr/${OV_MINGW_TRIPLE})
if(OV_WINDOWS_DEPS_PREFIX)
  list(APPEND CMAKE_FIND_ROOT_PATH "${OV_WINDOWS_DEPS_PREFIX}")
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES OV_WINDOWS_DEPS_PREFIX)

# A static runtime: no MinGW DLL (libstdc++, libgcc, libwinpthread) has to lie beside the exe.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
