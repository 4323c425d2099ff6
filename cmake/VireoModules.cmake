# One static library per source folder, named after its path ("app/files" -> core_files).
# Sources are the folder's own *.cpp/*.c files (not those of sub-folders with their own list).

function(vireo_target_name out)
  file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  string(REPLACE "/" "_" name "${rel}")
  string(REPLACE "-" "_" name "${name}")
  set(${out} ${name} PARENT_SCOPE)
endfunction()

function(vireo_sources out)
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  set(${out} ${srcs} PARENT_SCOPE)
endfunction()

# vireo_module([NAME name] [DEPS targets...] [EXTRA_SOURCES files...])
function(vireo_module)
  cmake_parse_arguments(M "" "NAME" "DEPS;EXTRA_SOURCES" ${ARGN})
  if(NOT M_NAME)
    vireo_target_name(M_NAME)
  endif()
  vireo_sources(srcs)
  add_library(${M_NAME} STATIC ${srcs} ${M_EXTRA_SOURCES})
  target_include_directories(${M_NAME} PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(${M_NAME} PUBLIC ${M_DEPS} Threads::Threads)
  set(VIREO_LAST_TARGET ${M_NAME} PARENT_SCOPE)
endfunction()

# vireo_executable(name [DEPS targets...]): a program in build/bin.
function(vireo_executable name)
  cmake_parse_arguments(M "" "" "DEPS" ${ARGN})
  vireo_sources(srcs)
  add_executable(${name} ${srcs})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${M_DEPS} Threads::Threads)
endfunction()

# vireo_test(LABEL label [NAME name] [DEPS targets...] [EXTRA_SOURCES files...]): one GoogleTest
# binary of the folder's *.cpp files (plus shared fixtures named in EXTRA_SOURCES); each test case
# becomes a ctest test carrying the label.
function(vireo_test)
  if(NOT VIREO_TESTS)
    return()
  endif()
  cmake_parse_arguments(M "" "NAME;LABEL" "DEPS;EXTRA_SOURCES" ${ARGN})
  if(NOT M_NAME)
    vireo_target_name(M_NAME)
  endif()
  vireo_sources(srcs)
  # Every test binary fails the test during which an OpenGL error was recorded, and draws text
  # only with the faces the tests name (not with whatever else the machine has installed).
  add_executable(${M_NAME} ${srcs} ${M_EXTRA_SOURCES} ${CMAKE_SOURCE_DIR}/tests/support/GlErrorListener.cpp
                 ${CMAKE_SOURCE_DIR}/tests/support/TestFonts.cpp)
  target_include_directories(${M_NAME} PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(${M_NAME} PRIVATE ${M_DEPS} host_glcheck GTest::gtest GTest::gmock GTest::gtest_main
                        Threads::Threads)
  target_compile_definitions(${M_NAME} PRIVATE
    VIREO_SOURCE_DIR="${CMAKE_SOURCE_DIR}" VIREO_BINARY_DIR="${CMAKE_BINARY_DIR}")
  if(VIREO_TIMING_FACTOR)
    target_compile_definitions(${M_NAME} PRIVATE VIREO_TIMING_FACTOR=${VIREO_TIMING_FACTOR})
  endif()
  set_target_properties(${M_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  # Sanitizer builds stretch ctest's limit on each test as they stretch the tests' own limits.
  set(timeout 300)
  if(VIREO_TIMING_FACTOR)
    math(EXPR timeout "${timeout} * ${VIREO_TIMING_FACTOR}")
  endif()
  set(environment "")
  if(VIREO_TSAN)
    set(environment ENVIRONMENT "TSAN_OPTIONS=${VIREO_TSAN_OPTIONS}")
  elseif(VIREO_SANITIZE)
    set(environment ENVIRONMENT "LSAN_OPTIONS=${VIREO_LSAN_OPTIONS}"
        ENVIRONMENT_MODIFICATION "ASAN_OPTIONS=set:${VIREO_ASAN_OPTIONS}")
  endif()
  # Cases are listed by the names their generators give (or their index), never with the
  # parameter's printed value: a struct prints as its bytes, pointers among them, and a name that
  # changes from run to run escapes `ctest -R` and `--rerun-failed` (scripts/check-test-names).
  gtest_discover_tests(${M_NAME} DISCOVERY_MODE PRE_TEST NO_PRETTY_VALUES
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
    PROPERTIES LABELS ${M_LABEL} TIMEOUT ${timeout} ${environment})
endfunction()

# vireo_benchmark(name [DEPS targets...]): a Google Benchmark binary in build/bin.
function(vireo_benchmark name)
  cmake_parse_arguments(M "" "" "DEPS" ${ARGN})
  vireo_sources(srcs)
  add_executable(${name} ${srcs})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${M_DEPS} benchmark::benchmark Threads::Threads)
endfunction()

# vireo_fuzzer(name [DEPS targets...]): a libFuzzer target in build/bin; only with VIREO_FUZZ=ON
# (clang). Fuzz targets live under tests/fuzz/. Building one also writes its seed corpus into
# build/seeds/name (see tests/fuzz/seeds/make-seeds, where each target's seeds are listed).
function(vireo_fuzzer name)
  if(NOT VIREO_FUZZ)
    return()
  endif()
  cmake_parse_arguments(M "" "" "DEPS" ${ARGN})
  vireo_sources(srcs)
  add_executable(${name} ${srcs})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${M_DEPS} Threads::Threads)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  vireo_fuzz_seeds(${name})
endfunction()

# The seed corpus of one fuzz target, made again whenever the seed writers change. The writers
# run with the fuzz build's sanitizers; what they leave allocated at exit is no finding here.
function(vireo_fuzz_seeds name)
  set(script ${CMAKE_SOURCE_DIR}/tests/fuzz/seeds/make-seeds)
  set(folder ${CMAKE_BINARY_DIR}/seeds/${name})
  set(stamp ${CMAKE_BINARY_DIR}/seeds/${name}.made)
  # Inputs once found faulty, kept beside the target (make-seeds copies them in).
  file(GLOB found CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/fuzz/${name}/found/*)
  add_custom_command(OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${folder}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}
    COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0 ${script} ${name} ${folder} $<TARGET_FILE:fuzz-seeds>
    COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
    DEPENDS ${script} fuzz-seeds ${found}
    COMMENT "Writing the seed corpus of ${name}"
    VERBATIM)
  add_custom_target(${name}_seeds DEPENDS ${stamp})
  add_dependencies(${name} ${name}_seeds)
endfunction()

# Adds every folder below the given roots that holds a CMakeLists.txt, parents first.
function(vireo_discover)
  foreach(root ${ARGN})
    if(EXISTS ${CMAKE_SOURCE_DIR}/${root})
      file(GLOB_RECURSE lists CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${root}/CMakeLists.txt)
      list(SORT lists)
      foreach(list_file ${lists})
        get_filename_component(dir ${list_file} DIRECTORY)
        add_subdirectory(${dir})
      endforeach()
    endif()
  endforeach()
endfunction()
