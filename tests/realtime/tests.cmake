# The real-time trap's own tests, in every build (the sanitizer builds count
# through the sanitizer's allocator hooks).
add_executable(realtime_trap_tests ${CMAKE_CURRENT_LIST_DIR}/RealtimeTrapTest.cpp)
target_link_libraries(realtime_trap_tests PRIVATE qor_realtime_trap qor_processor GTest::gtest GTest::gtest_main
                      qor_warnings)
gtest_discover_tests(realtime_trap_tests DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 60)

# Real-time safety: its own program, since it replaces operator new and
# interposes pthread_mutex_lock for the whole binary.
add_executable(realtime_tests ${CMAKE_CURRENT_LIST_DIR}/RealtimeSafetyTest.cpp)
target_include_directories(realtime_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../processor)
target_link_libraries(realtime_tests PRIVATE qor_processor GTest::gtest GTest::gtest_main qor_warnings ${CMAKE_DL_LIBS})
gtest_discover_tests(realtime_tests DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 600 LABELS no_sanitizer)
