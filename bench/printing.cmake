# Whole print commands to a PDF file at 1200 dpi: time and bytes of a page.
add_executable(galbures_print_bench ${CMAKE_CURRENT_LIST_DIR}/PrintBench.cpp)
target_link_libraries(galbures_print_bench PRIVATE
    galbures_output galbures_test_fakes galbures_test_pdf_file benchmark::benchmark)
