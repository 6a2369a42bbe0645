# The page's bridge script under node's test runner, and the page in headless
# Chromium against the page console (playwright-core, installed by
# scripts/setup into tests/browser/node_modules).
find_program(QOR_NODE NAMES node nodejs)
if(QOR_NODE AND TARGET pageconsole)
  set(browser_tests ${CMAKE_CURRENT_LIST_DIR})
  add_test(NAME browser_bridge_script
    COMMAND ${QOR_NODE} --test ${browser_tests}/bridge.test.js
    WORKING_DIRECTORY ${browser_tests})
  add_test(NAME browser_page_end_to_end
    COMMAND ${QOR_NODE} --test ${browser_tests}/page.test.js
    WORKING_DIRECTORY ${browser_tests})
  set_tests_properties(browser_bridge_script PROPERTIES LABELS no_sanitizer TIMEOUT 60)
  set_tests_properties(browser_page_end_to_end PROPERTIES
    LABELS no_sanitizer TIMEOUT 900
    ENVIRONMENT "QOR_PAGECONSOLE=$<TARGET_FILE:pageconsole>")
  add_test(NAME browser_presets_end_to_end
    COMMAND ${QOR_NODE} --test ${browser_tests}/presetsEndToEnd.test.js
    WORKING_DIRECTORY ${browser_tests})
  set_tests_properties(browser_presets_end_to_end PROPERTIES
    LABELS no_sanitizer TIMEOUT 900
    ENVIRONMENT "QOR_PAGECONSOLE=$<TARGET_FILE:pageconsole>")
  # Two page consoles on one home folder (no browser).
  add_test(NAME shared_user_files
    COMMAND ${QOR_NODE} --test ${browser_tests}/sharedUserFiles.test.js
    WORKING_DIRECTORY ${browser_tests})
  set_tests_properties(shared_user_files PROPERTIES
    LABELS no_sanitizer TIMEOUT 120
    ENVIRONMENT "QOR_PAGECONSOLE=$<TARGET_FILE:pageconsole>")
endif()
# The page's controls in headless Chromium with a fake editor (no processor).
if(QOR_NODE)
  qor_add_node_test(browser_page_controls 600 controls.test.js)
  qor_add_node_test(browser_page_presets 600 presets.test.js)
endif()
# The help dialog, tooltips and object description, with the same fake editor.
if(QOR_NODE)
  qor_add_node_test(browser_page_help 300 help.test.js)
endif()
# The page's notes, keys, ticks and meter, with the same fake editor.
if(QOR_NODE)
  qor_add_node_test(browser_page_notes 600 notes.test.js)
endif()
# The page's two pictures in headless Chromium with a fake editor.
if(QOR_NODE)
  qor_add_node_test(browser_page_pictures 600 pictures.test.js)
endif()
# The page's layout in WebKitGTK 4.1 (the helper's engine) under Xvfb, with
# the same fake editor: every zoom at the smallest and the opening size, and
# computer keys struck together.
find_program(QOR_XVFB_RUN xvfb-run)
if(QOR_NODE AND QOR_XVFB_RUN)
  qor_add_node_test(browser_page_layout_webkit 600 layout.test.js)
  qor_add_node_test(browser_page_keys_webkit 300 keysWebkit.test.js)
endif()
