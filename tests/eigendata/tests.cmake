# Checks of the stored eigen-data (tools/eigendata) that need no compiled
# code: the fast fractal-string solver reproduces the committed numbers,
# tables.js equals the C++ data, and the slow solvers' convergence record.
find_program(QOR_SYSTEM_PYTHON3 python3 PATHS /usr/bin NO_DEFAULT_PATH)
if(NOT QOR_SYSTEM_PYTHON3)
  find_program(QOR_SYSTEM_PYTHON3 python3)
endif()
if(QOR_SYSTEM_PYTHON3)
  foreach(check cantor tables accuracy)
    add_test(NAME eigendata.${check}
             COMMAND ${QOR_SYSTEM_PYTHON3} ${CMAKE_CURRENT_LIST_DIR}/check_${check}.py ${PROJECT_SOURCE_DIR})
    set_tests_properties(eigendata.${check} PROPERTIES LABELS "eigendata;no_sanitizer" TIMEOUT 120)
  endforeach()
endif()
