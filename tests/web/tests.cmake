# The page's model scripts under node's test runner, against the engine's and
# the processor's dump tools.
find_program(QOR_NODE NAMES node nodejs)
if(QOR_NODE AND TARGET modedump AND TARGET paramdump AND TARGET enginedump)
  set(web_tests ${CMAKE_CURRENT_LIST_DIR})
  add_test(NAME web_model_twin
    COMMAND ${QOR_NODE} --test ${web_tests}/builder_twin.test.js ${web_tests}/parameters_twin.test.js
            ${web_tests}/engine_twin.test.js ${web_tests}/shapes_page.test.js
            ${web_tests}/controls.test.js
    WORKING_DIRECTORY ${web_tests})
  set_tests_properties(web_model_twin PROPERTIES
    LABELS no_sanitizer TIMEOUT 300
    ENVIRONMENT "QOR_MODEDUMP=$<TARGET_FILE:modedump>;QOR_PARAMDUMP=$<TARGET_FILE:paramdump>;QOR_ENGINEDUMP=$<TARGET_FILE:enginedump>")
endif()

# The built-in manual's structure; needs node only.
if(QOR_NODE)
  add_test(NAME web_manual
    COMMAND ${QOR_NODE} --test ${CMAKE_CURRENT_LIST_DIR}/manual.test.js
    WORKING_DIRECTORY ${CMAKE_CURRENT_LIST_DIR})
  set_tests_properties(web_manual PROPERTIES LABELS no_sanitizer TIMEOUT 60)
endif()

# The page's preset rules (list, files, report); needs node only.
if(QOR_NODE)
  add_test(NAME web_presetfiles
    COMMAND ${QOR_NODE} --test ${CMAKE_CURRENT_LIST_DIR}/presetfiles.test.js
    WORKING_DIRECTORY ${CMAKE_CURRENT_LIST_DIR})
  set_tests_properties(web_presetfiles PROPERTIES LABELS no_sanitizer TIMEOUT 60)
endif()

# What the page says about the per-user files (filenotices.js); needs node only.
if(QOR_NODE)
  add_test(NAME web_filenotices
    COMMAND ${QOR_NODE} --test ${CMAKE_CURRENT_LIST_DIR}/filenotices.test.js
    WORKING_DIRECTORY ${CMAKE_CURRENT_LIST_DIR})
  set_tests_properties(web_filenotices PROPERTIES LABELS no_sanitizer TIMEOUT 60)
endif()

# The page's playing rules (keys.js); needs node only.
if(QOR_NODE)
  add_test(NAME web_keys
    COMMAND ${QOR_NODE} --test ${CMAKE_CURRENT_LIST_DIR}/keys.test.js
    WORKING_DIRECTORY ${CMAKE_CURRENT_LIST_DIR})
  set_tests_properties(web_keys PROPERTIES LABELS no_sanitizer TIMEOUT 60)
endif()

# The pictures' geometry and motion, and when they are drawn; needs node only.
if(QOR_NODE)
  add_test(NAME web_pictures
    COMMAND ${QOR_NODE} --test ${CMAKE_CURRENT_LIST_DIR}/pictures.test.js ${CMAKE_CURRENT_LIST_DIR}/framepace.test.js
    WORKING_DIRECTORY ${CMAKE_CURRENT_LIST_DIR})
  set_tests_properties(web_pictures PROPERTIES LABELS no_sanitizer TIMEOUT 60)
endif()
