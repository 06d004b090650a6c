# 32-bit x86 with the native compiler in -m32 mode and Debian's 32-bit
# multilib libraries. Programs run natively where the kernel runs 32-bit
# binaries and under qemu-i386 where it does not (see run-x86-32.sh).
# Debian packages: lib32stdc++-12-dev lib32gcc-12-dev libc6-dev-i386 qemu-user
# (gcc-multilib itself conflicts with the ARM cross compilers in Debian, so
# its one extra piece, the asm/ include directory, is added here instead).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_C_COMPILER gcc)
set(CMAKE_CXX_COMPILER g++)
set(CMAKE_LIBRARY_ARCHITECTURE i386-linux-gnu)
set(_utl_m32_flags "-m32")
if(NOT EXISTS /usr/include/asm AND EXISTS /usr/include/x86_64-linux-gnu/asm)
  string(APPEND _utl_m32_flags " -idirafter /usr/include/x86_64-linux-gnu")
endif()
set(CMAKE_C_FLAGS_INIT "${_utl_m32_flags}")
set(CMAKE_CXX_FLAGS_INIT "${_utl_m32_flags}")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-m32")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-m32")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-m32")
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/run-x86-32.sh)
