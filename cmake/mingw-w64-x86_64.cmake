# 64-bit Windows programs cross-built on Debian with MinGW-w64's POSIX-thread
# compilers (package g++-mingw-w64-x86-64-posix), so that std::thread works.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(T728K_MINGW x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${T728K_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${T728K_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${T728K_MINGW}-windres)

# Libraries and headers only from the cross tree; build tools from the machine.
set(CMAKE_FIND_ROOT_PATH /usr/${T728K_MINGW})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The C++ runtime, libgcc and winpthread linked in: the programs and driver
# libraries need nothing but the system's own DLLs.
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)
# A DLL exports its own functions, not the runtime linked into it: the programs
# linking it take their own copy.
set(T728K_RUNTIME_ARCHIVES libstdc++.a:libgcc.a:libgcc_eh.a:libpthread.a:libwinpthread.a:libmingwex.a:libmingw32.a)
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -Wl,--exclude-libs,${T728K_RUNTIME_ARCHIVES}")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static -Wl,--exclude-libs,${T728K_RUNTIME_ARCHIVES}")
