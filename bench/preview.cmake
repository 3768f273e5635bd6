# Opening the preview at 1200 dpi, on demand against a full-page bitmap:
# time to the first painted view, and each case's peak memory measured in a
# fresh process of its own.
add_executable(galbures_preview_bench ${CMAKE_CURRENT_LIST_DIR}/preview_bench.cpp)
target_link_libraries(galbures_preview_bench PRIVATE galbures_output benchmark::benchmark)
# On the tests' private spooler, started and stopped by the benchmark itself.
target_compile_definitions(galbures_preview_bench PRIVATE
    GALBURES_SPOOLER_FIXTURE="${PROJECT_SOURCE_DIR}/tests/spooler/cupsd-fixture.sh"
    GALBURES_BENCH_SPOOLER_DIR="${CMAKE_CURRENT_BINARY_DIR}/cupsd-preview")
