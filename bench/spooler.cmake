# Benchmarks on a real queue start a private spooler of their own with the
# tests' fixture script; this library does it for any of them.
add_library(galbures_bench_spooler STATIC
    ${CMAKE_CURRENT_LIST_DIR}/PrivateSpooler.cpp ${CMAKE_CURRENT_LIST_DIR}/PrivateSpooler.h)
target_include_directories(galbures_bench_spooler PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_compile_definitions(galbures_bench_spooler PRIVATE
    GALBURES_SPOOLER_SCRIPT="${PROJECT_SOURCE_DIR}/tests/spooler/cupsd-fixture.sh")
include(${PROJECT_SOURCE_DIR}/tests/support/RunTool.cmake)
target_link_libraries(galbures_bench_spooler PUBLIC Qt6::Core PRIVATE galbures_test_tools Cups::Cups)

# The print command against a plain Qt print, both to the same real queue.
add_executable(galbures_spooler_print_bench ${CMAKE_CURRENT_LIST_DIR}/SpoolerPrintBench.cpp)
target_compile_definitions(galbures_spooler_print_bench PRIVATE
    GALBURES_BENCH_SPOOLER_DIR="${CMAKE_CURRENT_BINARY_DIR}/cupsd-print-bench")
target_link_libraries(galbures_spooler_print_bench PRIVATE
    galbures_output galbures_bench_spooler galbures_test_fakes galbures_test_pdf_file
    Qt6::Widgets Qt6::PrintSupport Cups::Cups benchmark::benchmark)

# One question to the real queue, as the program asks it and as libcups does.
add_executable(galbures_spooler_request_bench ${CMAKE_CURRENT_LIST_DIR}/SpoolerRequestBench.cpp)
target_compile_definitions(galbures_spooler_request_bench PRIVATE
    GALBURES_BENCH_SPOOLER_DIR="${CMAKE_CURRENT_BINARY_DIR}/cupsd-request-bench")
target_link_libraries(galbures_spooler_request_bench PRIVATE
    galbures_output galbures_bench_spooler galbures_test_fakes Cups::Cups benchmark::benchmark)
