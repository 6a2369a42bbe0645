# The audio thread, the worker and the message thread together, and the
# lock-free exchanges between two threads. Its target name
# contains "stress": the ThreadSanitizer stage builds and runs these (label tsan).
add_executable(processor_stress ${CMAKE_CURRENT_LIST_DIR}/ProcessorStressTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SnapshotExchangeStressTest.cpp ${CMAKE_CURRENT_LIST_DIR}/HallHandOffStressTest.cpp)
target_include_directories(processor_stress PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../processor)
target_link_libraries(processor_stress PRIVATE qor_processor GTest::gtest GTest::gtest_main qor_warnings)
qor_use_juce_pch(processor_stress)
add_test(NAME processor_stress COMMAND processor_stress)
add_dependencies(qor_sanitizer_programs processor_stress)
set_tests_properties(processor_stress PROPERTIES LABELS tsan TIMEOUT 300
  ENVIRONMENT "TSAN_OPTIONS=halt_on_error=1 second_deadlock_stack=1")
