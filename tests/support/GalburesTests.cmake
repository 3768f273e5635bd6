# Registers the tests of one executable with CTest, the same way in every
# area of the suite:
#
#   galbures_add_tests(<area> <target>
#       [NAME <name> [ARGS <argument>...]]
#       [SPOOLER <fixture> <folder> [LAYERS <fixture>...] | NO_SPOOLER]
#       [ENVIRONMENT <variable=value>...]
#       [UNSET <variable>...]
#       [DISCOVERY_MODE <mode>] [DISCOVERY_TIMEOUT <seconds>] [TEST_FILTER <filter>]
#       [PROPERTIES <property> <value>...])
#
# Without NAME, each test case becomes one CTest test, discovered from the
# executable; with NAME, the executable runs once as the one test
# <area>.<name>, with ARGS (a --gtest_filter, usually). Every test is named
# after its area, runs on Qt's offscreen platform, never sees the user's
# own printer choice (LPDEST, PRINTER), and fails when it runs no test at
# all (a filter that matches nothing would pass silently).
#
# SPOOLER: the test needs the private spooler that <fixture> starts in
# <folder>, reaches it and nothing else, and never runs beside another test
# on it (they count its jobs). LAYERS: fixtures that add to that spooler
# (its printers, a queue), needed too; the lock stays the spooler's.
# NO_SPOOLER: the spooler address leads nowhere, the same on every machine.
# The private spoolers' folders, where tests/spooler's fixtures start them;
# known here so that every area has them, whichever is configured first.
set(GALBURES_SPOOLERS ${PROJECT_BINARY_DIR}/tests/spooler)
set(GALBURES_QUEUE_SPOOLER ${GALBURES_SPOOLERS}/cupsd-queue)
set(GALBURES_EMPTY_SPOOLER ${GALBURES_SPOOLERS}/cupsd-empty)
set(GALBURES_RESTART_SPOOLER ${GALBURES_SPOOLERS}/cupsd-restart)
set(GALBURES_DRIVERLESS_SPOOLER ${GALBURES_SPOOLERS}/cupsd-driverless)
set(GALBURES_DISTORTED_SPOOLER ${GALBURES_SPOOLERS}/cupsd-distorted)
set(GALBURES_DRIVERS_SPOOLER ${GALBURES_SPOOLERS}/cupsd-drivers)

function(galbures_add_tests area target)
    cmake_parse_arguments(PARSE_ARGV 2 ARG "NO_SPOOLER"
        "NAME;DISCOVERY_MODE;DISCOVERY_TIMEOUT;TEST_FILTER"
        "ARGS;SPOOLER;LAYERS;ENVIRONMENT;UNSET;PROPERTIES")
    if(ARG_UNPARSED_ARGUMENTS)
        message(FATAL_ERROR "galbures_add_tests: unknown arguments ${ARG_UNPARSED_ARGUMENTS}")
    endif()

    set(environment "QT_QPA_PLATFORM=offscreen")
    set(properties ${ARG_PROPERTIES})
    set(required)
    if(ARG_LAYERS AND NOT ARG_SPOOLER)
        message(FATAL_ERROR "galbures_add_tests: LAYERS needs a SPOOLER")
    endif()
    if(ARG_SPOOLER)
        list(LENGTH ARG_SPOOLER count)
        if(NOT count EQUAL 2)
            message(FATAL_ERROR "galbures_add_tests: SPOOLER takes a fixture and a folder")
        endif()
        list(GET ARG_SPOOLER 0 fixture)
        list(GET ARG_SPOOLER 1 folder)
        list(APPEND environment "CUPS_SERVER=${folder}/cups.sock" "GALBURES_SPOOLER_DIR=${folder}")
        set(required ${ARG_LAYERS} ${fixture})
        list(APPEND properties RESOURCE_LOCK ${fixture})
    elseif(ARG_NO_SPOOLER)
        list(APPEND environment "CUPS_SERVER=${CMAKE_CURRENT_BINARY_DIR}/no-spooler/cups.sock")
    endif()
    list(APPEND environment ${ARG_ENVIRONMENT})

    set(modification "LPDEST=unset:" "PRINTER=unset:")
    foreach(variable IN LISTS ARG_UNSET)
        list(APPEND modification "${variable}=unset:")
    endforeach()
    # "[==========] 0 tests from 0 test suites ran."
    set(no_test_ran "==========. 0 tests ")

    if(ARG_NAME)
        set(name ${area}.${ARG_NAME})
        add_test(NAME ${name} COMMAND ${target} ${ARG_ARGS})
        set_tests_properties(${name} PROPERTIES
            ENVIRONMENT "${environment}"
            ENVIRONMENT_MODIFICATION "${modification}"
            FAIL_REGULAR_EXPRESSION "${no_test_ran}"
            ${properties})
        if(required)
            set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED "${required}")
        endif()
    else()
        set(discovery)
        foreach(option DISCOVERY_MODE DISCOVERY_TIMEOUT TEST_FILTER)
            if(DEFINED ARG_${option})
                list(APPEND discovery ${option} "${ARG_${option}}")
            endif()
        endforeach()
        gtest_discover_tests(${target}
            TEST_PREFIX "${area}."
            TEST_LIST ${target}_TESTS
            ${discovery}
            PROPERTIES
                FAIL_REGULAR_EXPRESSION "${no_test_ran}"
                ${properties})
        # gtest_discover_tests hands each element of a list on as a value of
        # its own, so the lists are set on the discovered tests here, by a
        # script that CTest reads after the one that adds them.
        set(fixtures)
        if(required)
            set(fixtures "\n    FIXTURES_REQUIRED [==[${required}]==]")
        endif()
        set(script "${CMAKE_CURRENT_BINARY_DIR}/${target}_environment.cmake")
        file(WRITE "${script}"
            "if(DEFINED ${target}_TESTS)\n"
            "  set_tests_properties(\${${target}_TESTS} PROPERTIES\n"
            "    ENVIRONMENT [==[${environment}]==]\n"
            "    ENVIRONMENT_MODIFICATION [==[${modification}]==]${fixtures})\n"
            "endif()\n")
        set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${script}")
    endif()
endfunction()

# Registers the two tests that start and stop one private spooler, or one
# layer on a spooler, for the tests that need it:
#
#   galbures_spooler_fixture(<name> <fixture> <script> <folder>
#       [ARGS <argument>...] [ON <spooler fixture>]
#       [PROPERTIES <property> <value>...])
#
# <name>.start runs "sh <script> start <folder> <argument>..." and sets up
# <fixture>; <name>.stop runs "sh <script> stop <folder>" and cleans it up.
# ON: a layer on the spooler that <spooler fixture> starts, which both
# tests need and never run beside another test on. PROPERTIES go on both.
function(galbures_spooler_fixture name fixture script folder)
    cmake_parse_arguments(PARSE_ARGV 4 ARG "" "ON" "ARGS;PROPERTIES")
    if(ARG_UNPARSED_ARGUMENTS)
        message(FATAL_ERROR "galbures_spooler_fixture: unknown arguments ${ARG_UNPARSED_ARGUMENTS}")
    endif()
    add_test(NAME ${name}.start COMMAND sh ${script} start ${folder} ${ARG_ARGS})
    add_test(NAME ${name}.stop COMMAND sh ${script} stop ${folder})
    set_tests_properties(${name}.start PROPERTIES FIXTURES_SETUP ${fixture})
    set_tests_properties(${name}.stop PROPERTIES FIXTURES_CLEANUP ${fixture})
    if(ARG_ON)
        set_tests_properties(${name}.start ${name}.stop PROPERTIES
            FIXTURES_REQUIRED ${ARG_ON} RESOURCE_LOCK ${ARG_ON})
    endif()
    if(ARG_PROPERTIES)
        set_tests_properties(${name}.start ${name}.stop PROPERTIES ${ARG_PROPERTIES})
    endif()
endfunction()
