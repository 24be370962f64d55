# manager_bench: loading a catalogue of 10,000 servers in 20 groups into the manager window.
add_executable(manager_bench ${CMAKE_CURRENT_LIST_DIR}/manager_bench.cpp)
target_link_libraries(manager_bench PRIVATE tarnwick_manager Qt6::Widgets)
