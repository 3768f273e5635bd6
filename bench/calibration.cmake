# The calibration page to a PDF file on the largest pages the page set-up
# takes: time, bytes and peak memory.
add_executable(galbures_calibration_bench ${CMAKE_CURRENT_LIST_DIR}/CalibrationPageBench.cpp)
target_link_libraries(galbures_calibration_bench PRIVATE
    galbures_output galbures_test_fakes galbures_test_pdf_file benchmark::benchmark)
