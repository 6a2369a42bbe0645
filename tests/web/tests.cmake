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
  qor_add_node_test(web_manual 60 manual.test.js)
endif()

# The page's preset rules (list, files, report); needs node only.
if(QOR_NODE)
  qor_add_node_test(web_presetfiles 60 presetfiles.test.js)
endif()

# What the page says about the per-user files (filenotices.js); needs node only.
if(QOR_NODE)
  qor_add_node_test(web_filenotices 60 filenotices.test.js)
endif()

# The page's playing rules (keys.js); needs node only.
if(QOR_NODE)
  qor_add_node_test(web_keys 60 keys.test.js)
endif()

# The pictures' geometry and motion, and when they are drawn; needs node only.
if(QOR_NODE)
  qor_add_node_test(web_pictures 60 pictures.test.js framepace.test.js)
endif()
