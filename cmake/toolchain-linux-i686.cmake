# The portable code as a 32-bit Linux build (g++ -m32 with Debian's i386 development packages).
# This kernel runs no 32-bit programs itself, so tests run through qemu-i386; naming a system here
# makes CMake treat the build as a cross build and put the emulator in front of every test program
# (and of GoogleTest's discovery step).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_C_COMPILER gcc)
set(CMAKE_CXX_COMPILER g++)
set(CMAKE_C_FLAGS_INIT -m32)
set(CMAKE_CXX_FLAGS_INIT -m32)
set(CMAKE_EXE_LINKER_FLAGS_INIT -m32)
set(CMAKE_SHARED_LINKER_FLAGS_INIT -m32)
# find_package and find_library then look in /usr/lib/i386-linux-gnu, never in the amd64 folder.
set(CMAKE_LIBRARY_ARCHITECTURE i386-linux-gnu)
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/i386-linux-gnu/pkgconfig:/usr/share/pkgconfig)
find_program(SLEEVO_QEMU_I386 NAMES qemu-i386-static qemu-i386)
if(SLEEVO_QEMU_I386)
  set(CMAKE_CROSSCOMPILING_EMULATOR "${SLEEVO_QEMU_I386}")
endif()
