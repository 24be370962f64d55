# memory_bench: the whole program's memory at rest, per open session and per closed connection
# window, driven on its own Xvfb against the local xrdp (a timed tool run, not Google
# Benchmark). Needs root, xrdp and Xvfb.
if(TARGET tarnwick_app AND TARGET tarnwick_manager)
  add_executable(memory_bench ${CMAKE_CURRENT_LIST_DIR}/memory_bench.cpp
                              ${PROJECT_SOURCE_DIR}/tests/app/LocalHttpServer.cpp)
  target_include_directories(memory_bench PRIVATE ${PROJECT_SOURCE_DIR}/tests/connection
                                                  ${PROJECT_SOURCE_DIR}/tests/app)
  target_compile_definitions(memory_bench PRIVATE TARNWICK_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  target_link_libraries(memory_bench PRIVATE tarnwick_app Qt6::Network Qt6::Test)
endif()
