# 32-bit x86 Linux with Debian's cross compiler (g++-i686-linux-gnu) against
# the multiarch i386 libraries (qtbase5-dev:i386). moc and the other Qt
# tools come from the build machine, as Debian installs them.
#   cmake -S . -B build-i386 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-i386-linux-gnu.cmake
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_LIBRARY_ARCHITECTURE i386-linux-gnu)
# The library, its CMake package and its .pc in Debian's multiarch folder,
# beside (not over) those of an amd64 build in the same prefix.
set(CMAKE_INSTALL_LIBDIR lib/${CMAKE_LIBRARY_ARCHITECTURE} CACHE PATH "Object code libraries")

set(CMAKE_C_COMPILER i686-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER i686-linux-gnu-g++)

