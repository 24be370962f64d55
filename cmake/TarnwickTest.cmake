# tarnwick_add_test(NAME SOURCES a.cpp ... LIBS lib ... [LABELS l ...] [TIMEOUT s])
# One QtTest executable per class or concern; GUI tests run on the offscreen platform.
function(tarnwick_add_test name)
  cmake_parse_arguments(T "" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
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
  tarnwick_sanitizer_environment(${name})
endfunction()

# The web engine's prebuilt library frees with mismatched sizes and leaves allocations behind
# at exit; the sanitizer build must not take those for faults of ours.
function(tarnwick_sanitizer_environment test)
  if(TARNWICK_SANITIZE)
    set_property(TEST ${test} APPEND PROPERTY ENVIRONMENT
      "ASAN_OPTIONS=new_delete_type_mismatch=0"
      "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/cmake/webengine-sanitizer.supp:print_suppressions=0")
  endif()
endfunction()
