# kivo_include_root(target folder): lets the target and what links it include "folder/File.h", and
# nothing else of the tree. A library sees its own folder and, through what it links, the folders
# below it: its include root holds one link, named after its folder.
function(kivo_include_root target folder)
  set(root ${PROJECT_BINARY_DIR}/include/${folder})
  if(NOT EXISTS ${root}/${folder})
    file(MAKE_DIRECTORY ${root})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${folder} ${root}/${folder} SYMBOLIC)
  endif()
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(${target} INTERFACE ${root})
  else()
    target_include_directories(${target} PUBLIC ${root})
  endif()
endfunction()

# The top folder of the current CMakeLists.txt (platform, camera, tests, ...).
function(kivo_current_folder out)
  file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  string(REGEX MATCH "^[^/]+" top "${rel}")
  set(${out} ${top} PARENT_SCOPE)
endfunction()

# kivo_library(name SOURCES ... LIBS ...): one library per source folder.
function(kivo_library name)
  cmake_parse_arguments(K "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} STATIC ${K_SOURCES})
  kivo_current_folder(folder)
  kivo_include_root(${name} ${folder})
  target_link_libraries(${name} PUBLIC ${K_LIBS})
endfunction()
# kivo_test(name SOURCES ... LIBS ... [TIMEOUT s]): a GoogleTest executable run by CTest.
function(kivo_test name)
  cmake_parse_arguments(K "" "TIMEOUT" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${K_SOURCES})
  target_link_libraries(${name} PRIVATE ${K_LIBS} kivo_testsupport GTest::gtest GTest::gmock)
  if(NOT K_TIMEOUT)
    set(K_TIMEOUT 120)
  endif()
  # The tests find the bundle of their build tree by themselves, and TestMain picks the offscreen
  # platform: no environment needed here.
  gtest_discover_tests(${name} PROPERTIES TIMEOUT ${K_TIMEOUT} LABELS unit DISCOVERY_TIMEOUT 60)
endfunction()

# kivo_fuzz(name SOURCES ... LIBS ... [RUNS n] [SEEDS dir]): a fuzz target (LLVMFuzzerTestOneInput).
# Normally built with a small driver that feeds it its seed files and a fixed run of mutations of
# them; CTest runs it in every build, so the sanitizer build checks the parser against hostile
# input. With KIVO_LIBFUZZER it is linked with clang's libFuzzer instead, for longer runs by hand
# (./kivo fuzz), which finds the executable and its seeds in fuzz/<name>.txt of the build tree.
function(kivo_fuzz name)
  cmake_parse_arguments(K "" "RUNS;SEEDS" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${K_SOURCES})
  target_link_libraries(${name} PRIVATE ${K_LIBS})
  set(seeds "")
  if(K_SEEDS)
    get_filename_component(seeds ${K_SEEDS} ABSOLUTE)
  endif()
  if(KIVO_LIBFUZZER)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/fuzz/${name}.txt CONTENT "$<TARGET_FILE:${name}>\n${seeds}\n")
    return()
  endif()
  target_link_libraries(${name} PRIVATE kivo_fuzzmain)
  if(NOT K_RUNS)
    set(K_RUNS 20000)
  endif()
  add_test(NAME ${name} COMMAND ${name} -runs=${K_RUNS} ${seeds})
  set_tests_properties(${name} PROPERTIES LABELS unit TIMEOUT 300)
endfunction()
