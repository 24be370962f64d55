# catalogue_bench: load and save times of generated catalogues against the bare file I/O.
add_executable(catalogue_bench ${CMAKE_CURRENT_LIST_DIR}/catalogue_bench.cpp)
target_link_libraries(catalogue_bench PRIVATE tarnwick_catalogue)
set_target_properties(catalogue_bench PROPERTIES AUTOMOC OFF)
