# manager_bench: loading a catalogue of 10,000 servers in 20 groups into the manager window.
add_executable(manager_bench ${CMAKE_CURRENT_LIST_DIR}/manager_bench.cpp)
target_link_libraries(manager_bench PRIVATE tarnwick_app tarnwick_manager Qt6::Widgets)
# A small run as a test: the benchmark starts as the program does, as root too, with no
# switches set by hand.
add_test(NAME manager_bench_starts COMMAND manager_bench 200 4)
set_tests_properties(manager_bench_starts PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
                                                     TIMEOUT 300)
tarnwick_sanitizer_environment(manager_bench_starts "")
