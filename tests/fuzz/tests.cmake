# libFuzzer targets for the readers of outside data, one <name>_fuzz.cpp each
# with its seed corpus in corpus/<name>. Every build replays each corpus as an
# ordinary test (fuzz.replay.<name>); with QOR_FUZZ (the clang build that
# scripts/fuzz makes) each target is also built as the fuzzer fuzz_<name>.
# Targets named editor_* link the editor library, the others the processor.
option(QOR_FUZZ "Also build the libFuzzer programs (needs clang)" OFF)

set(qor_fuzz_dir ${CMAKE_CURRENT_LIST_DIR})
file(GLOB qor_fuzz_sources CONFIGURE_DEPENDS ${qor_fuzz_dir}/*_fuzz.cpp)
foreach(source ${qor_fuzz_sources})
  get_filename_component(name ${source} NAME_WE)
  string(REGEX REPLACE "_fuzz$" "" name ${name})
  set(library qor_processor)
  if(name MATCHES "^editor_")
    set(library qor_editor)
  endif()
  if(NOT TARGET ${library} OR NOT IS_DIRECTORY ${qor_fuzz_dir}/corpus/${name})
    continue()
  endif()

  add_executable(fuzz_replay_${name} ${source} ${qor_fuzz_dir}/ReplayMain.cpp)
  target_link_libraries(fuzz_replay_${name} PRIVATE ${library} qor_warnings)
  qor_use_juce_pch(fuzz_replay_${name})
  add_test(NAME fuzz.replay.${name} COMMAND fuzz_replay_${name} ${qor_fuzz_dir}/corpus/${name})
  set_tests_properties(fuzz.replay.${name} PROPERTIES LABELS fuzz TIMEOUT 120)
  add_dependencies(qor_sanitizer_programs fuzz_replay_${name})

  if(QOR_FUZZ)
    add_executable(fuzz_${name} ${source})
    target_compile_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
    target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
    target_link_libraries(fuzz_${name} PRIVATE ${library} qor_warnings)
  endif()
endforeach()
