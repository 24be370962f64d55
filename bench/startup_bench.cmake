# startup_bench: time from process start to the shell on screen, with 1,000 servers in the
# catalogue beside the executable. The tool copies itself next to a generated SvrList.json and
# starts that copy, which runs the program's own start sequence.
if(TARGET tarnwick_app)
  add_executable(startup_bench ${CMAKE_CURRENT_LIST_DIR}/startup_bench.cpp)
  target_link_libraries(startup_bench PRIVATE tarnwick_app)
endif()
