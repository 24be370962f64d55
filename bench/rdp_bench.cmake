# One RDP session of ours against xfreerdp on the same local xrdp (a timed tool run, not
# Google Benchmark: it measures whole processes). Needs root, xrdp, Xvfb and xfreerdp.
add_executable(rdp_bench ${CMAKE_CURRENT_LIST_DIR}/rdp_bench.cpp)
target_include_directories(rdp_bench PRIVATE ${PROJECT_SOURCE_DIR}/tests/connection)
target_compile_definitions(rdp_bench PRIVATE TARNWICK_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
target_link_libraries(rdp_bench PRIVATE tarnwick_connection Qt6::Widgets)
