# Opening the preview at 1200 dpi, on demand against a full-page bitmap:
# time to the first painted view, and each case's peak memory measured in a
# fresh process of its own.
add_executable(galbures_preview_bench ${CMAKE_CURRENT_LIST_DIR}/preview_bench.cpp)
target_link_libraries(galbures_preview_bench PRIVATE
    galbures_output galbures_bench_spooler galbures_test_fakes galbures_test_pdf_file
    benchmark::benchmark)
# On a private spooler of its own, started and stopped by the benchmark.
target_compile_definitions(galbures_preview_bench PRIVATE
    GALBURES_BENCH_SPOOLER_DIR="${CMAKE_CURRENT_BINARY_DIR}/cupsd-preview-bench")
