# The standalone program's window on a desktop with a window manager.
find_program(QOR_OPENBOX openbox)
find_program(QOR_WMCTRL wmctrl)
if(TARGET QorInstrument_Standalone AND QOR_OPENBOX AND QOR_WMCTRL)
  add_test(NAME standalone_window_closes
    COMMAND xvfb-run -a -s "-screen 0 1600x1000x24" ${CMAKE_CURRENT_LIST_DIR}/window_closes.sh
            $<TARGET_FILE:QorInstrument_Standalone>)
  # Each run starts the browser helper: alone, like the other window tests.
  set_tests_properties(standalone_window_closes PROPERTIES LABELS no_sanitizer TIMEOUT 120 RUN_SERIAL TRUE)
endif()
