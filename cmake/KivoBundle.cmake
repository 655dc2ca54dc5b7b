# The bundle folder: the same tree in the build folder and under an install prefix.
#   Kivo-Video.app/bin      the program and its command-line tools
#   Kivo-Video.app/libexec  auxiliary executables and the bundle scripts
#   Kivo-Video.app/share    resources (FactoryDefault.plist, Info.plist, images, layouts)
set(KIVO_BUNDLE_NAME "Kivo-Video.app")
set(KIVO_BUNDLE_DIR "${CMAKE_BINARY_DIR}/${KIVO_BUNDLE_NAME}")
set(KIVO_BUNDLE_BIN "${KIVO_BUNDLE_DIR}/bin")
set(KIVO_BUNDLE_LIBEXEC "${KIVO_BUNDLE_DIR}/libexec")
set(KIVO_BUNDLE_SHARE "${KIVO_BUNDLE_DIR}/share")
file(MAKE_DIRECTORY ${KIVO_BUNDLE_BIN} ${KIVO_BUNDLE_LIBEXEC} ${KIVO_BUNDLE_SHARE})

# kivo_bundle_executable(target bin|libexec): build the target into the bundle and install it there.
function(kivo_bundle_executable target where)
  if(where STREQUAL "bin")
    set(dir ${KIVO_BUNDLE_BIN})
  else()
    set(dir ${KIVO_BUNDLE_LIBEXEC})
  endif()
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${dir})
  install(TARGETS ${target} RUNTIME DESTINATION ${KIVO_BUNDLE_NAME}/${where})
endfunction()

# kivo_bundle_files(libexec|share[/sub] FILES...): copy resource files into the bundle at build time.
function(kivo_bundle_files where)
  set(stamps)
  foreach(f ${ARGN})
    get_filename_component(abs ${f} ABSOLUTE)
    get_filename_component(name ${f} NAME)
    set(out ${KIVO_BUNDLE_DIR}/${where}/${name})
    add_custom_command(OUTPUT ${out}
      COMMAND ${CMAKE_COMMAND} -E copy_if_different ${abs} ${out}
      DEPENDS ${abs} VERBATIM)
    list(APPEND stamps ${out})
    if(where STREQUAL "libexec")
      install(PROGRAMS ${abs} DESTINATION ${KIVO_BUNDLE_NAME}/${where})
    else()
      install(FILES ${abs} DESTINATION ${KIVO_BUNDLE_NAME}/${where})
    endif()
  endforeach()
  string(MAKE_C_IDENTIFIER "bundle_${where}_${ARGV1}" tgt)
  add_custom_target(${tgt} ALL DEPENDS ${stamps})
endfunction()
