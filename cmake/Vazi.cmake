# Helpers that let each component declare its tests, benchmarks and fuzz targets.
#   vazi_add_gtest(NAME SOURCES a.cpp ... LIBS lib ... [QT])
#   vazi_add_bench(NAME SOURCES ... LIBS ... [QT])
#   vazi_add_fuzz(NAME SOURCES ... LIBS ...)
# QT marks a target that needs Qt; it is skipped when VAZI_WITH_QT is OFF.

function(vazi_add_gtest name)
  cmake_parse_arguments(A "QT" "" "SOURCES;LIBS" ${ARGN})
  if(NOT VAZI_TESTS OR VAZI_FUZZ OR (A_QT AND NOT VAZI_WITH_QT))
    return()
  endif()
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_LIBS} GTest::gtest GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE VAZI_CORPUS_DIR="${VAZI_CORPUS_DIR}")
  gtest_discover_tests(${name}
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
    DISCOVERY_TIMEOUT 60)
endfunction()

function(vazi_add_bench name)
  cmake_parse_arguments(A "QT" "" "SOURCES;LIBS" ${ARGN})
  if(NOT VAZI_BENCH OR VAZI_FUZZ OR VAZI_SANITIZE OR (A_QT AND NOT VAZI_WITH_QT))
    return()
  endif()
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_LIBS} benchmark::benchmark)
  target_compile_definitions(${name} PRIVATE VAZI_CORPUS_DIR="${VAZI_CORPUS_DIR}")
  # All benchmarks side by side, where `make bench` runs them.
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${PROJECT_BINARY_DIR}/bench")
endfunction()

function(vazi_add_fuzz name)
  cmake_parse_arguments(A "QT" "" "SOURCES;LIBS" ${ARGN})
  if(NOT VAZI_FUZZ OR (A_QT AND NOT VAZI_WITH_QT))
    return()
  endif()
  add_executable(${name} ${A_SOURCES})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_libraries(${name} PRIVATE ${A_LIBS})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${PROJECT_BINARY_DIR}/fuzz")
  add_dependencies(fuzz_all ${name})
endfunction()
