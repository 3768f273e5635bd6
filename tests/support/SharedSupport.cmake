# What the tests, the benchmarks and the Windows tests under wine share,
# for builds that have only some of them: stand-ins for the main window's
# inputs and the user's messages, and printing to a PDF file.
include_guard(GLOBAL)

add_library(galbures_test_fakes INTERFACE)
target_sources(galbures_test_fakes INTERFACE
    $<BUILD_INTERFACE:${CMAKE_CURRENT_LIST_DIR}/WindowFakes.h>)
target_include_directories(galbures_test_fakes INTERFACE ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(galbures_test_fakes INTERFACE galbures_sheet)

add_library(galbures_test_pdf_file INTERFACE)
target_sources(galbures_test_pdf_file INTERFACE
    $<BUILD_INTERFACE:${CMAKE_CURRENT_LIST_DIR}/PdfFilePrintDestination.h>)
target_include_directories(galbures_test_pdf_file INTERFACE ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(galbures_test_pdf_file INTERFACE galbures_output)
