# The real-time trap's own tests, in every build (the sanitizer builds count
# through the sanitizer's allocator hooks).
add_executable(realtime_trap_tests ${CMAKE_CURRENT_LIST_DIR}/RealtimeTrapTest.cpp)
target_link_libraries(realtime_trap_tests PRIVATE qor_realtime_trap qor_processor GTest::gtest GTest::gtest_main
                      qor_warnings)
qor_use_juce_pch(realtime_trap_tests)
gtest_discover_tests(realtime_trap_tests DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 60)

add_dependencies(qor_sanitizer_programs realtime_trap_tests)

# Real-time safety of the whole processor under the trap: its own program, as
# the trap replaces the allocator's entry points of the program that links it.
# Not run under the sanitizers, so their builds leave it out.
if(NOT QOR_SANITIZE)
  add_executable(realtime_tests ${CMAKE_CURRENT_LIST_DIR}/RealtimeSafetyTest.cpp)
  target_include_directories(realtime_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../processor)
  target_link_libraries(realtime_tests PRIVATE qor_realtime_trap qor_processor GTest::gtest GTest::gtest_main qor_warnings)
  qor_use_juce_pch(realtime_tests)
  gtest_discover_tests(realtime_tests DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 600 LABELS no_sanitizer)
endif()
