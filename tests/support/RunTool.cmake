# One way to run a command-line tool and wait for it, for the tests and for
# the benchmarks, which may be built without them.
include_guard(GLOBAL)
add_library(galbures_test_tools STATIC
    ${CMAKE_CURRENT_LIST_DIR}/RunTool.cpp ${CMAKE_CURRENT_LIST_DIR}/RunTool.h)
target_include_directories(galbures_test_tools PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(galbures_test_tools PUBLIC Qt6::Core)
