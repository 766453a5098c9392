# The portable code as a 32-bit Linux build (g++ -m32 with Debian's i386 development packages).
# Its programs run directly where the kernel has IA-32 emulation and through qemu-i386's binfmt
# entry elsewhere (tests/win32/with-i386.sh), so no emulator is named here: the tests that start
# the 32-bit sleevo tool need the entry anyway.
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
