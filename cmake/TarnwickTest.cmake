# tarnwick_add_test(NAME SOURCES a.cpp ... LIBS lib ... [LABELS l ...] [TIMEOUT s]
#                   [ASAN_OPTIONS extra:options])
# One QtTest executable per class or concern; GUI tests run on the offscreen platform.
function(tarnwick_add_test name)
  cmake_parse_arguments(T "" "TIMEOUT;ASAN_OPTIONS" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE Qt6::Test ${T_LIBS})
  target_compile_definitions(${name} PRIVATE TARNWICK_TEST_DATA="${CMAKE_CURRENT_SOURCE_DIR}/data"
                                             TARNWICK_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  add_test(NAME ${name} COMMAND ${name})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  set_tests_properties(${name} PROPERTIES
    TIMEOUT ${T_TIMEOUT}
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QTWEBENGINE_DISABLE_SANDBOX=1;QTWEBENGINE_CHROMIUM_FLAGS=--disable-gpu --disable-background-networking --disable-component-update --no-first-run"
    LABELS "${T_LABELS}")
  tarnwick_sanitizer_environment(${name} "${T_ASAN_OPTIONS}")
endfunction()

# Where the sanitizers write their reports, one file a process, in place of stderr: set by
# scripts/test-sanitizer, which fails on any file there (also one from a process that a test
# started, whose stderr the test may have swallowed).
set(TARNWICK_SANITIZER_REPORTS "" CACHE PATH "Folder for sanitizer reports (empty: stderr)")

# The sanitizers' settings for a test; asanExtra: further AddressSanitizer options of its own.
function(tarnwick_sanitizer_environment test asanExtra)
  set(log "")
  if(asanExtra)
    set(asanExtra ":${asanExtra}")
  endif()
  if(TARNWICK_SANITIZER_REPORTS)
    set(log ":log_path=${TARNWICK_SANITIZER_REPORTS}/report")
  endif()
  # The web engine's prebuilt library frees with mismatched sizes and leaves allocations behind
  # at exit; the sanitizer build must not take those for faults of ours.
  if(TARNWICK_SANITIZE)
    set_property(TEST ${test} APPEND PROPERTY ENVIRONMENT
      "ASAN_OPTIONS=new_delete_type_mismatch=0${asanExtra}${log}"
      "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/cmake/webengine-sanitizer.supp:print_suppressions=0"
      "UBSAN_OPTIONS=print_stacktrace=1${log}")
  endif()
  # Qt and FreeRDP are not built with ThreadSanitizer, so what happens inside them looks
  # unsynchronised; only our own code is watched, and what little noise stays is suppressed
  # in cmake/tsan.supp. Children of QProcess run exec at once after the fork.
  if(TARNWICK_TSAN)
    set_property(TEST ${test} APPEND PROPERTY ENVIRONMENT
      "TSAN_OPTIONS=ignore_noninstrumented_modules=1:die_after_fork=0:suppressions=${PROJECT_SOURCE_DIR}/cmake/tsan.supp${log}")
  endif()
endfunction()
