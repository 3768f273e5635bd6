# The sheet's drawing alone, on a surface that only counts: no Qt.
add_executable(galbures_sheet_bench ${CMAKE_CURRENT_LIST_DIR}/ArcSheetBench.cpp)
target_link_libraries(galbures_sheet_bench PRIVATE
    galbures_sheet galbures_test_fakes benchmark::benchmark)
