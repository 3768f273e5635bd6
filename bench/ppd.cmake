# Reading a PPD's French texts: a long label, and a large PPD.
add_executable(galbures_ppd_text_bench ${CMAKE_CURRENT_LIST_DIR}/PpdTextBench.cpp)
target_link_libraries(galbures_ppd_text_bench PRIVATE galbures_output benchmark::benchmark)
