# The built VST3 bundle, loaded through JUCE's VST3 hosting.
if(TARGET QorInstrument_VST3)
  file(GLOB vst3host_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.cpp)
  add_executable(vst3host_tests ${vst3host_sources})
  target_include_directories(vst3host_tests PRIVATE ${PROJECT_SOURCE_DIR}/processor)
  target_link_libraries(vst3host_tests PRIVATE qor_processor GTest::gtest qor_warnings)
  target_compile_definitions(vst3host_tests PRIVATE QOR_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  qor_use_juce_pch(vst3host_tests)
  add_dependencies(vst3host_tests QorInstrument_VST3)
  add_test(NAME vst3_host
    COMMAND vst3host_tests "$<GENEX_EVAL:$<TARGET_PROPERTY:QorInstrument_VST3,JUCE_PLUGIN_ARTEFACT_FILE>>")
  set_tests_properties(vst3_host PROPERTIES LABELS no_sanitizer TIMEOUT 300)
endif()
