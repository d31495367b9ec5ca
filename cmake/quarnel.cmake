# A test binary of `folder`, its tests labelled with the folder name.
function(quarnel_test_binary folder target)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${target} ${ARG_SOURCES})
  target_link_libraries(${target} PRIVATE ${ARG_DEPS} GTest::gmock GTest::gtest_main)
  target_compile_definitions(${target} PRIVATE
    QUARNEL_TESTDATA_DIR="${QUARNEL_TESTDATA_DIR}"
    QUARNEL_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  gtest_discover_tests(${target}
    DISCOVERY_MODE PRE_TEST
    WORKING_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}"
    PROPERTIES LABELS ${folder})
endfunction()

# One library target per top-level folder: every .cpp in the folder tree is a
# source, except *_test.cpp (one test binary per folder, labelled with the
# folder name), *_allocator_test.cpp (a test binary each, linked with the
# programs' allocator as they are, built where the build has it), *_bench.cpp
# (one benchmark binary each, run by `make bench-NAME`) and *_fuzz.cpp
# (libFuzzer targets, built only with QUARNEL_FUZZ); a program's entry
# (*_main.cpp) is left to the folder's own CMakeLists.txt.
function(quarnel_folder folder)
  cmake_parse_arguments(ARG "" "" "DEPS;TEST_DEPS" ${ARGN})
  file(GLOB_RECURSE all_sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  set(lib_sources "")
  set(test_sources "")
  set(allocator_test_sources "")
  set(bench_sources "")
  set(fuzz_sources "")
  foreach(src IN LISTS all_sources)
    if(src MATCHES "_allocator_test\\.cpp$")
      list(APPEND allocator_test_sources "${src}")
    elseif(src MATCHES "_test\\.cpp$")
      list(APPEND test_sources "${src}")
    elseif(src MATCHES "_bench\\.cpp$")
      list(APPEND bench_sources "${src}")
    elseif(src MATCHES "_fuzz\\.cpp$")
      list(APPEND fuzz_sources "${src}")
    elseif(src MATCHES "_main\\.cpp$")
      # a program's entry: the folder adds its executable itself
    else()
      list(APPEND lib_sources "${src}")
    endif()
  endforeach()

  set(lib quarnel_${folder})
  if(lib_sources)
    add_library(${lib} STATIC ${lib_sources})
    target_include_directories(${lib} PUBLIC "${PROJECT_SOURCE_DIR}")
    target_link_libraries(${lib} PUBLIC ${ARG_DEPS})
  else()
    add_library(${lib} INTERFACE)
    target_include_directories(${lib} INTERFACE "${PROJECT_SOURCE_DIR}")
    target_link_libraries(${lib} INTERFACE ${ARG_DEPS})
  endif()

  if(BUILD_TESTING AND test_sources AND NOT QUARNEL_FUZZ)
    quarnel_test_binary(${folder} quarnel_${folder}_tests SOURCES ${test_sources} DEPS ${lib} ${ARG_TEST_DEPS})
  endif()
  if(BUILD_TESTING AND TARGET PkgConfig::JEMALLOC)
    foreach(src IN LISTS allocator_test_sources)
      get_filename_component(name "${src}" NAME_WE)
      set(tests quarnel_${folder}_${name}s)
      quarnel_test_binary(${folder} ${tests} SOURCES "${src}" DEPS ${lib} ${ARG_TEST_DEPS})
      quarnel_link_allocator(${tests})
    endforeach()
  endif()

  if(NOT QUARNEL_FUZZ)
    foreach(src IN LISTS bench_sources)
      get_filename_component(name "${src}" NAME_WE)
      string(REGEX REPLACE "_bench$" "" name "${name}")
      add_executable(bench_${name} "${src}")
      target_link_libraries(bench_${name} PRIVATE ${lib} ${ARG_TEST_DEPS} benchmark::benchmark)
      set_target_properties(bench_${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${PROJECT_BINARY_DIR}/bench")
      target_compile_definitions(bench_${name} PRIVATE QUARNEL_TESTDATA_DIR="${QUARNEL_TESTDATA_DIR}")
    endforeach()
  else()
    foreach(src IN LISTS fuzz_sources)
      get_filename_component(name "${src}" NAME_WE)
      string(REGEX REPLACE "_fuzz$" "" name "${name}")
      add_executable(fuzz_${name} "${src}")
      target_link_libraries(fuzz_${name} PRIVATE ${lib})
      target_compile_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
      target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
      set_target_properties(fuzz_${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${PROJECT_BINARY_DIR}/fuzz")
    endforeach()
  endif()
endfunction()

# Links jemalloc into a program, or a benchmark that runs a crawl, where the
# build has it: linked, its malloc replaces the C library's for the whole
# process.
function(quarnel_link_allocator target)
  if(TARGET PkgConfig::JEMALLOC)
    target_link_libraries(${target} PRIVATE PkgConfig::JEMALLOC)
    target_sources(${target} PRIVATE "${PROJECT_SOURCE_DIR}/cmake/jemalloc_conf.cpp")
  endif()
endfunction()
