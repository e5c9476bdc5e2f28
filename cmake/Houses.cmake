# Helpers shared by every house's build file.

# Every test program runs through this wrapper: namespaces and a /tmp of its own, so that
# any test can run beside any other, of this checkout or another.
set(TEST_ISOLATION_WRAPPER ${CMAKE_CURRENT_LIST_DIR}/../tests/scenarios/run-isolated)

# add_house_test(NAME <name> HOUSE <label> SOURCES <files...> LIBS <targets...>)
# Builds a GoogleTest program into build/<preset>/tests and registers its cases
# with CTest under the house's label.
function(add_house_test)
  cmake_parse_arguments(T "" "NAME;HOUSE;TIMEOUT" "SOURCES;LIBS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main GTest::gmock Threads::Threads)
  set_target_properties(${T_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests
    CROSSCOMPILING_EMULATOR ${TEST_ISOLATION_WRAPPER})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  gtest_discover_tests(${T_NAME}
    DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS ${T_HOUSE} TIMEOUT ${T_TIMEOUT})
endfunction()

# add_house_bench(NAME <name> SOURCES <files...> LIBS <targets...>)
function(add_house_bench)
  cmake_parse_arguments(B "" "NAME" "SOURCES;LIBS" ${ARGN})
  if(NOT benchmark_FOUND)
    return()
  endif()
  add_executable(${B_NAME} ${B_SOURCES})
  target_link_libraries(${B_NAME} PRIVATE ${B_LIBS} benchmark::benchmark Threads::Threads)
  set_target_properties(${B_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
endfunction()

# A shared object named the way the tool asks for it (atlw32.dll, galssw32.dll, ...).
function(name_as_dll target file)
  set_target_properties(${target} PROPERTIES PREFIX "" SUFFIX "" OUTPUT_NAME ${file})
endfunction()

include(GoogleTest)
