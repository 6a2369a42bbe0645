# libFuzzer targets for the readers of outside data, one <name>_fuzz.cpp each
# with its seed corpus in corpus/<name>. Every build replays each corpus as an
# ordinary test (fuzz.replay.<name>); with QOR_FUZZ (the clang build that
# scripts/fuzz makes) each target is also built as the fuzzer fuzz_<name>.
# Targets named editor_* link the editor library, the others the processor;
# those named hosted_* load the built VST3 bundle through JUCE's hosting, so
# they exist only where the plug-in is built.
option(QOR_FUZZ "Also build the libFuzzer programs (needs clang)" OFF)

set(qor_fuzz_dir ${CMAKE_CURRENT_LIST_DIR})

# A program that runs a fuzz target's code with its library (and the bundle).
function(qor_fuzz_program target name library)
  target_link_libraries(${target} PRIVATE ${library} qor_warnings)
  if(name MATCHES "^hosted_")
    target_compile_definitions(${target} PRIVATE
        QOR_VST3_BUNDLE="$<GENEX_EVAL:$<TARGET_PROPERTY:QorInstrument_VST3,JUCE_PLUGIN_ARTEFACT_FILE>>")
    add_dependencies(${target} QorInstrument_VST3)
  endif()
endfunction()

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
  if(name MATCHES "^hosted_" AND NOT TARGET QorInstrument_VST3)
    continue()
  endif()

  add_executable(fuzz_replay_${name} ${source} ${qor_fuzz_dir}/ReplayMain.cpp)
  qor_fuzz_program(fuzz_replay_${name} ${name} ${library})
  qor_use_juce_pch(fuzz_replay_${name})
  add_test(NAME fuzz.replay.${name} COMMAND fuzz_replay_${name} ${qor_fuzz_dir}/corpus/${name})
  set_tests_properties(fuzz.replay.${name} PROPERTIES LABELS fuzz TIMEOUT 120)
  add_dependencies(qor_sanitizer_programs fuzz_replay_${name})

  if(QOR_FUZZ)
    add_executable(fuzz_${name} ${source})
    target_compile_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
    target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
    qor_fuzz_program(fuzz_${name} ${name} ${library})
  endif()
endforeach()

# Counts crashes among random mutations of a real state through the hosted
# plug-in (StateMutationsMain.cpp; run by hand, and briefly by scripts/fuzz).
if(TARGET fuzz_replay_hosted_state)
  add_executable(state_mutations ${qor_fuzz_dir}/StateMutationsMain.cpp ${qor_fuzz_dir}/hosted_state_fuzz.cpp)
  qor_fuzz_program(state_mutations hosted_state qor_processor)
  qor_use_juce_pch(state_mutations)
endif()
