# The factory programs: the committed files are the generator's output and keep
# the list's rules, the page's copy holds the same records, and every program
# renders at a sound level through the real processor.
find_program(QOR_PRESETS_PYTHON3 python3 PATHS /usr/bin NO_DEFAULT_PATH)
if(NOT QOR_PRESETS_PYTHON3)
  find_program(QOR_PRESETS_PYTHON3 python3)
endif()
if(QOR_PRESETS_PYTHON3)
  add_test(NAME presets.files COMMAND ${QOR_PRESETS_PYTHON3} ${CMAKE_CURRENT_LIST_DIR}/check_presets.py
           ${PROJECT_SOURCE_DIR})
  set_tests_properties(presets.files PROPERTIES LABELS no_sanitizer TIMEOUT 60)
endif()

find_program(QOR_PRESETS_NODE NAMES node nodejs)
if(QOR_PRESETS_NODE)
  add_test(NAME presets.page_copy COMMAND ${QOR_PRESETS_NODE} --test ${CMAKE_CURRENT_LIST_DIR}/page_copy.test.js
           WORKING_DIRECTORY ${CMAKE_CURRENT_LIST_DIR})
  set_tests_properties(presets.page_copy PROPERTIES LABELS no_sanitizer TIMEOUT 60)
endif()

# One CTest entry per test and per program, so they run in parallel; each
# renders through the real processor: too slow under the sanitizers, so the
# sanitizer builds leave the program out (CTest would list an unbuilt one as
# "NOT_BUILT").
if(NOT QOR_SANITIZE)
  add_executable(preset_level_tests ${CMAKE_CURRENT_LIST_DIR}/PresetLevelsTest.cpp)
  target_link_libraries(preset_level_tests PRIVATE qor_preset_render GTest::gtest GTest::gtest_main qor_warnings)
  target_compile_definitions(preset_level_tests PRIVATE QOR_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  qor_use_juce_pch(preset_level_tests)
  gtest_discover_tests(preset_level_tests TEST_PREFIX presets. DISCOVERY_TIMEOUT 60
                       PROPERTIES LABELS no_sanitizer TIMEOUT 300)
endif()
