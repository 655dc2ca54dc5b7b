# cmake -DROOT=<source dir> -P CheckIncludes.cmake
# Fails when a source file includes a folder above its own or another station's folder. The folders
# are read from the tree when the check runs, so a new folder must be given its place below first.
#
# Layers, bottom to top: platform <- storage, media, remote, web <- player <- camera, sales, output
# <- app. A folder may include its own layer's and any lower layer's folders, except that a station
# never includes another station. tests/<folder> and bench/<folder> follow the rule of <folder> and
# may also include tests/ and tools/ (what they link); tools sit below app.

cmake_minimum_required(VERSION 3.25)

set(layer_platform 0)
set(layer_storage 1)
set(layer_media 1)
set(layer_remote 1)
set(layer_web 1)
set(layer_player 2)
set(layer_camera 3)
set(layer_sales 3)
set(layer_output 3)
set(layer_tools 3)
set(layer_app 4)
set(stations camera sales output)
# Benchmarks named after what they measure rather than after their folder.
set(alias_http remote)
set(alias_purchase sales)
# Folders that hold no code of their own.
set(not_code cmake resources scripts)

if(NOT ROOT)
  message(FATAL_ERROR "usage: cmake -DROOT=<source dir> -P CheckIncludes.cmake")
endif()

set(problems "")

# The rule a file follows: the folder whose place in the layers it takes.
function(rule_folder path out)
  string(REPLACE "/" ";" parts "${path}")
  list(GET parts 0 top)
  list(LENGTH parts depth)
  if((top STREQUAL "tests" OR top STREQUAL "bench") AND depth GREATER 2)
    list(GET parts 1 second)
    if(DEFINED alias_${second})
      set(second ${alias_${second}})
    endif()
    set(${out} "${second}" PARENT_SCOPE)
  elseif(top STREQUAL "tests" OR top STREQUAL "bench")
    set(${out} "platform" PARENT_SCOPE)
  else()
    set(${out} "${top}" PARENT_SCOPE)
  endif()
endfunction()

file(GLOB tops RELATIVE ${ROOT} ${ROOT}/*)
foreach(top ${tops})
  if(NOT IS_DIRECTORY ${ROOT}/${top} OR top IN_LIST not_code OR top MATCHES "^(build|\\.)")
    continue()
  endif()
  if(top STREQUAL "tests" OR top STREQUAL "bench")
    file(GLOB kids RELATIVE ${ROOT}/${top} ${ROOT}/${top}/*)
    foreach(kid ${kids})
      # tests/support and tests/e2e belong to every layer; the check knows every other folder.
      if(IS_DIRECTORY ${ROOT}/${top}/${kid} AND NOT kid MATCHES "^(support|e2e|seeds.*)$"
         AND NOT DEFINED layer_${kid} AND NOT DEFINED alias_${kid})
        string(APPEND problems "${top}/${kid}/: no folder ${kid} has a place in the layers\n")
      endif()
    endforeach()
  elseif(NOT DEFINED layer_${top})
    string(APPEND problems "${top}/: a new folder; give it its place in the layers in cmake/CheckIncludes.cmake\n")
  endif()
endforeach()

file(GLOB_RECURSE sources RELATIVE ${ROOT}
  ${ROOT}/*.h ${ROOT}/*.hpp ${ROOT}/*.cpp ${ROOT}/*.cc)
foreach(file ${sources})
  string(REGEX MATCH "^[^/]+" top "${file}")
  if(top IN_LIST not_code OR top MATCHES "^(build|\\.)" OR NOT file MATCHES "/")
    continue()
  endif()
  rule_folder("${file}" rule)
  if(NOT DEFINED layer_${rule})
    # tests/support, tests/e2e: they link only what every layer may see.
    set(rule platform)
  endif()
  get_filename_component(dir ${file} DIRECTORY)
  file(STRINGS ${ROOT}/${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]")
  foreach(line ${lines})
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[\"<]([^\">]+)[\">].*" "\\1" included "${line}")
    if(included MATCHES "^\\.\\./" OR included MATCHES "/\\.\\./")
      get_filename_component(target "${ROOT}/${dir}/${included}" ABSOLUTE)
      file(RELATIVE_PATH included ${ROOT} ${target})
    endif()
    if(NOT included MATCHES "/")
      continue() # beside the including file, or a system header
    endif()
    string(REGEX MATCH "^[^/]+" folder "${included}")
    if(folder STREQUAL "tests")
      if(NOT top STREQUAL "tests" AND NOT top STREQUAL "bench")
        string(APPEND problems "${file}: includes ${included}, a test file\n")
      endif()
      continue()
    endif()
    if(NOT DEFINED layer_${folder})
      continue() # a library's own folder (<QtCore/...>, <xcb/...>)
    endif()
    if(folder STREQUAL rule)
      continue()
    endif()
    if(${layer_${folder}} GREATER ${layer_${rule}})
      string(APPEND problems "${file}: includes ${included}, from ${folder}/ above ${rule}/\n")
    elseif(rule IN_LIST stations AND folder IN_LIST stations)
      string(APPEND problems "${file}: includes ${included}, from another station (${folder}/)\n")
    elseif(folder STREQUAL "tools" AND NOT rule STREQUAL "app" AND NOT top STREQUAL "tests"
           AND NOT top STREQUAL "bench")
      string(APPEND problems "${file}: includes ${included}, from tools/\n")
    endif()
  endforeach()
endforeach()

if(problems)
  message(FATAL_ERROR "Includes against the layering:\n${problems}")
endif()
message(STATUS "Every include follows the layering")
