# JUCE's VST3 wrapper, compiled from a patched copy of Debian's source: the
# copy is made and wrapper.patch applied at configure time (the README says
# what it mends); a patch that no longer applies stops the configuration.
# Debian's files are only read.
get_target_property(qor_client_sources juce_audio_plugin_client_VST3 INTERFACE_SOURCES)
set(qor_client_vst3 ${qor_client_sources})
list(FILTER qor_client_vst3 INCLUDE REGEX "/juce_audio_plugin_client_VST3\\.cpp$")
list(LENGTH qor_client_vst3 qor_found)
if(NOT qor_found EQUAL 1)
  message(FATAL_ERROR "JUCE's VST3 wrapper source not found among: ${qor_client_sources}")
endif()
get_filename_component(qor_client_dir ${qor_client_vst3} DIRECTORY)
set(qor_wrapper_source ${qor_client_dir}/VST3/juce_VST3_Wrapper.cpp)

# Patched in a scratch folder with line ends made LF (Debian's file has CR LF),
# then copied where it is compiled only when it changed, so a new configure
# does not rebuild the wrapper.
set(qor_patched_dir ${CMAKE_CURRENT_BINARY_DIR}/patched_vst3_client)
set(qor_scratch ${qor_patched_dir}/scratch)
file(REMOVE_RECURSE ${qor_scratch})
file(MAKE_DIRECTORY ${qor_scratch}/VST3 ${qor_patched_dir}/VST3)
file(READ ${qor_wrapper_source} qor_text)
string(REPLACE "\r\n" "\n" qor_text "${qor_text}")
file(WRITE ${qor_scratch}/VST3/juce_VST3_Wrapper.cpp "${qor_text}")
find_program(QOR_PATCH patch REQUIRED)
execute_process(
  COMMAND ${QOR_PATCH} --batch --forward --fuzz=0 --no-backup-if-mismatch -p1 -d ${qor_scratch}
          -i ${CMAKE_CURRENT_LIST_DIR}/wrapper.patch
  RESULT_VARIABLE qor_patch_result OUTPUT_VARIABLE qor_patch_output ERROR_VARIABLE qor_patch_output)
if(NOT qor_patch_result EQUAL 0)
  message(FATAL_ERROR "processor/vst3/wrapper.patch no longer applies to ${qor_wrapper_source}:\n"
                      "${qor_patch_output}")
endif()
file(COPY_FILE ${qor_scratch}/VST3/juce_VST3_Wrapper.cpp ${qor_patched_dir}/VST3/juce_VST3_Wrapper.cpp
     ONLY_IF_DIFFERENT)
file(COPY_FILE ${qor_client_vst3} ${qor_patched_dir}/juce_audio_plugin_client_VST3.cpp ONLY_IF_DIFFERENT)
file(REMOVE_RECURSE ${qor_scratch})
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/wrapper.patch
                                                                ${qor_wrapper_source})

list(TRANSFORM qor_client_sources REPLACE ".*/juce_audio_plugin_client_VST3\\.cpp$"
     ${qor_patched_dir}/juce_audio_plugin_client_VST3.cpp)
set_property(TARGET juce_audio_plugin_client_VST3 PROPERTY INTERFACE_SOURCES ${qor_client_sources})
# The copy includes its neighbours relatively ("../utility/..."): they are
# found from Debian's folder. Vst3BlockPieces.h lies beside this file.
target_compile_options(QorInstrument_VST3 PRIVATE "SHELL:-iquote ${qor_client_dir}/VST3"
                                                  "SHELL:-iquote ${CMAKE_CURRENT_LIST_DIR}")
