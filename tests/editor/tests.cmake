# The browser view with the real helper program, in a window under Xvfb.
if(TARGET qor_editor AND TARGET quorlith_webview)
  set(smoke ${CMAKE_CURRENT_LIST_DIR}/smoke)
  add_executable(webview_smoke ${smoke}/main.cpp ${smoke}/X11TestSupport.cpp)
  find_package(X11 REQUIRED)
  target_link_libraries(webview_smoke PRIVATE qor_editor X11::X11 X11::Xtst qor_warnings)
  qor_use_juce_pch(webview_smoke)
  # The view finds its helper beside the running binary, as in the plug-in.
  add_custom_target(webview_smoke_helper ALL
    COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:quorlith_webview>
            $<TARGET_FILE_DIR:webview_smoke>/${QOR_WEBVIEW_HELPER_NAME}
    DEPENDS quorlith_webview)
  add_dependencies(webview_smoke webview_smoke_helper)

  add_test(NAME webview_smoke
    COMMAND xvfb-run -a -s "-screen 0 1400x900x24" $<TARGET_FILE:webview_smoke>)
  # It passes under the sanitizers too; the sanitizer stage skips it because it
  # starts the browser twice and adds nothing the release run does not cover.
  # Run alone: two WebKit start-ups compete badly with a parallel test run.
  set_tests_properties(webview_smoke PROPERTIES LABELS no_sanitizer TIMEOUT 120 RUN_SERIAL TRUE)

  # The helper alone, this program in the editor's place on its socket: frames
  # and page messages pass through it byte for byte.
  add_executable(webview_frames ${smoke}/frames.cpp ${smoke}/X11TestSupport.cpp)
  target_link_libraries(webview_frames PRIVATE qor_editor X11::X11 X11::Xtst qor_warnings)
  qor_use_juce_pch(webview_frames)
  target_compile_definitions(webview_frames PRIVATE QOR_WEBVIEW_HELPER_NAME="${QOR_WEBVIEW_HELPER_NAME}")
  add_dependencies(webview_frames webview_smoke_helper)
  add_test(NAME webview_frames
    COMMAND xvfb-run -a -s "-screen 0 1024x768x24" $<TARGET_FILE:webview_frames>)
  set_tests_properties(webview_frames PROPERTIES LABELS no_sanitizer TIMEOUT 90 RUN_SERIAL TRUE)
endif()

# The plug-in's module must not bring GTK or WebKit into a host: only the
# helper program links them.
if(TARGET QorInstrument_VST3)
  add_test(NAME plugin_module_links_no_browser
    COMMAND sh -c "ldd \"$1\" && ! ldd \"$1\" | grep -Ei 'gtk|gdk|webkit|javascriptcore|soup'"
            sh $<TARGET_FILE:QorInstrument_VST3>)
endif()

# The helper's JSON check and field readers, without GTK or WebKit.
if(TARGET quorlith_webview_json)
  qor_add_test_folder(webview_json_tests editor/helper quorlith_webview_json)
endif()
