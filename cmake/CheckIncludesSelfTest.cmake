# cmake -DCHECK=<CheckIncludes.cmake> -DWORK=<scratch dir> -P CheckIncludesSelfTest.cmake
# The include check itself: a small tree with one fault of each kind must fail with each named,
# and the same tree without them must pass.
cmake_minimum_required(VERSION 3.25)

file(REMOVE_RECURSE ${WORK})
function(put path text)
  file(WRITE ${WORK}/${path} "${text}\n")
endfunction()
function(run_check out_ok out_text)
  execute_process(COMMAND ${CMAKE_COMMAND} -DROOT=${WORK} -P ${CHECK}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE text ERROR_VARIABLE text)
  if(rc EQUAL 0)
    set(${out_ok} TRUE PARENT_SCOPE)
  else()
    set(${out_ok} FALSE PARENT_SCOPE)
  endif()
  set(${out_text} "${text}" PARENT_SCOPE)
endfunction()

# Allowed: own folder, lower layers, a file beside it, system headers, tests including tests.
put(platform/Base.h "#pragma once\n#include <QString>")
put(storage/Paths.cpp "#include \"platform/Base.h\"\n#include \"Local.h\"")
put(player/View.cpp "#include \"media/Asset.h\"\n#include \"platform/Base.h\"")
put(camera/Rec.cpp "#include \"player/View.h\"\n#include \"storage/Paths.h\"")
put(app/Main.cpp "#include \"camera/Rec.h\"\n#include \"sales/Sales.h\"\n#include \"tools/Args.h\"")
put(tests/camera/RecTest.cpp "#include \"camera/Rec.h\"\n#include \"tests/support/TestSupport.h\"")
put(tests/support/TestSupport.h "#include \"platform/Base.h\"")
put(bench/http/Bench.cpp "#include \"remote/Server.h\"")
run_check(ok text)
if(NOT ok)
  message(FATAL_ERROR "A tree that follows the layers failed the check:\n${text}")
endif()

set(faults
  "storage/Up.cpp|#include \"app/Shell.h\"|storage/Up.cpp: includes app/Shell.h, from app/ above storage/"
  "media/Side.cpp|#include \"../camera/Rec.h\"|media/Side.cpp: includes camera/Rec.h, from camera/ above media/"
  "sales/Peer.cpp|#include \"camera/Rec.h\"|sales/Peer.cpp: includes camera/Rec.h, from another station"
  "player/Up.cpp|#include <output/Dvd.h>|player/Up.cpp: includes output/Dvd.h, from output/ above player/"
  "web/T.cpp|#include \"tests/support/TestSupport.h\"|web/T.cpp: includes tests/support/TestSupport.h, a test file"
  "tests/storage/T.cpp|#include \"camera/Rec.h\"|tests/storage/T.cpp: includes camera/Rec.h, from camera/ above storage/"
  "extra/New.cpp|#include \"platform/Base.h\"|extra/: a new folder")
foreach(fault ${faults})
  string(REPLACE "|" ";" parts "${fault}")
  list(GET parts 0 path)
  list(GET parts 1 line)
  list(GET parts 2 expected)
  put(${path} "${line}")
  run_check(ok text)
  string(FIND "${text}" "${expected}" at)
  if(ok OR at EQUAL -1)
    message(FATAL_ERROR "${path} with '${line}' should fail with '${expected}'; the check said:\n${text}")
  endif()
  file(REMOVE ${WORK}/${path})
  file(REMOVE_RECURSE ${WORK}/extra)
endforeach()
message(STATUS "The include check finds every fault of the sample tree")
