# 32-bit x86 Linux with Clang, for the sanitizer builds: clang's i386
# AddressSanitizer and UBSan runtimes come with libclang-rt-14-dev. The C++
# library and the start files are those of g++-i686-linux-gnu.
#   cmake -S . -B build-i386-asan -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-i386-linux-gnu-clang.cmake
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_LIBRARY_ARCHITECTURE i386-linux-gnu)
# The library, its CMake package and its .pc in Debian's multiarch folder,
# beside (not over) those of an amd64 build in the same prefix.
set(CMAKE_INSTALL_LIBDIR lib/${CMAKE_LIBRARY_ARCHITECTURE} CACHE PATH "Object code libraries")

set(CMAKE_C_COMPILER clang)
set(CMAKE_C_COMPILER_TARGET i686-linux-gnu)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_CXX_COMPILER_TARGET i686-linux-gnu)

