# VELLPUBLIC_SANITIZE: sanitizers for everything built in this tree, as
# -fsanitize= takes them: "address,undefined" or "thread". Any report is
# fatal (-fno-sanitize-recover=all), so a sanitizer finding fails its test.
#
# Qt itself is not instrumented. ASan and UBSan still see every access that
# our code and Qt's inline headers make; TSan sees Qt's inline atomics (the
# reference counts of implicit sharing) but not what runs inside Qt's
# libraries.
#
# The options of the sanitizer runtimes are attached to the tests (see
# vellpublic_sanitize_tests), so a plain `ctest` in a sanitizer build runs
# them the same way as scripts/test.sh does.

set(VELLPUBLIC_SANITIZE "" CACHE STRING
    "Sanitizers for the whole tree, as -fsanitize= takes them (address,undefined or thread)")

if(NOT VELLPUBLIC_SANITIZE)
    function(vellpublic_sanitize_tests)
    endfunction()
    return()
endif()

if(NOT CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    message(FATAL_ERROR "VELLPUBLIC_SANITIZE needs GCC or Clang")
endif()
if(CMAKE_VERSION VERSION_LESS 3.19)
    message(FATAL_ERROR "VELLPUBLIC_SANITIZE needs CMake 3.19 or later")
endif()
string(REPLACE "," ";" _vellpublic_sanitizers "${VELLPUBLIC_SANITIZE}")
if("thread" IN_LIST _vellpublic_sanitizers AND "address" IN_LIST _vellpublic_sanitizers)
    message(FATAL_ERROR "ThreadSanitizer and AddressSanitizer cannot be combined")
endif()

# Also handed to builds that the tests make of their own (the example host).
set(VELLPUBLIC_SANITIZE_FLAGS -fsanitize=${VELLPUBLIC_SANITIZE} -fno-sanitize-recover=all)
add_compile_options(${VELLPUBLIC_SANITIZE_FLAGS} -fno-omit-frame-pointer)
add_link_options(${VELLPUBLIC_SANITIZE_FLAGS})

set(_vellpublic_supp ${CMAKE_CURRENT_LIST_DIR}/../autotests/sanitizers)
get_filename_component(_vellpublic_supp ${_vellpublic_supp} ABSOLUTE)
set(VELLPUBLIC_SANITIZER_ENVIRONMENT
    # Leak detection stays on: the suppressions name Qt's own allocations
    # only. Qt is built without frame pointers, so the fast unwinder loses an
    # allocation's stack at the first Qt frame; the suppressions, and anyone
    # reading a report, need the whole stack.
    "ASAN_OPTIONS=halt_on_error=1:abort_on_error=0:detect_leaks=1:fast_unwind_on_malloc=0:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1:strict_string_checks=1"
    "LSAN_OPTIONS=suppressions=${_vellpublic_supp}/lsan.supp:print_suppressions=0"
    "UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1"
    "TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:suppressions=${_vellpublic_supp}/tsan.supp"
)

# The same options for programs run by hand or by scripts/test.sh: one
# NAME=value a line.
list(JOIN VELLPUBLIC_SANITIZER_ENVIRONMENT "\n" _vellpublic_environment)
file(WRITE ${PROJECT_BINARY_DIR}/sanitizer-environment "${_vellpublic_environment}\n")

# vellpublic_sanitize_tests(): attaches the runtime options to every test of
# the calling folder, once that folder is configured. A no-op without
# sanitizers.
function(_vellpublic_sanitizer_environment)
    get_property(tests DIRECTORY PROPERTY TESTS)
    if(tests)
        set_property(TEST ${tests} APPEND PROPERTY ENVIRONMENT ${VELLPUBLIC_SANITIZER_ENVIRONMENT})
    endif()
endfunction()
function(vellpublic_sanitize_tests)
    cmake_language(DEFER CALL _vellpublic_sanitizer_environment)
endfunction()
