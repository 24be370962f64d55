# The status monitor over 1,000 loopback servers: GUI-thread cost per result and the longest
# GUI stall. Needs an ICMP socket (root, CAP_NET_RAW or net.ipv4.ping_group_range).
add_executable(monitor_bench ${CMAKE_CURRENT_LIST_DIR}/monitor_bench.cpp)
target_link_libraries(monitor_bench PRIVATE tarnwick_monitor Qt6::Widgets)
