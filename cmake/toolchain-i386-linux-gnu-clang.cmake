# 32-bit x86 Linux with Clang, for the sanitizer builds: clang's i386
# AddressSanitizer and UBSan runtimes come with libclang-rt-14-dev. The C++
# library and the start files are those of g++-i686-linux-gnu.
#   cmake -S . -B build-i386-asan -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-i386-linux-gnu-clang.cmake
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_LIBRARY_ARCHITECTURE i386-linux-gnu)

set(CMAKE_C_COMPILER clang)
set(CMAKE_C_COMPILER_TARGET i686-linux-gnu)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_CXX_COMPILER_TARGET i686-linux-gnu)

