# Checks that an iniseal.exe really runs under Wine: it must print its version
# line and exit 0. A loader that cannot run the exe may still exit 0 silently.
#   cmake -DRUNNER=... -DEXE=... -DVERSION=... -P wine-exe-runs.cmake
# Output goes through a file in the current directory: Wine's helper processes
# may outlive the run and would hold a pipe open.
set(out "${CMAKE_CURRENT_BINARY_DIR}/wine-exe-runs.out")
execute_process(COMMAND ${RUNNER} ${EXE} --version OUTPUT_FILE "${out}" ERROR_FILE "${out}.err"
                RESULT_VARIABLE result TIMEOUT 100)
file(READ "${out}" version)
file(READ "${out}.err" errors)
file(REMOVE "${out}" "${out}.err")
if(NOT result EQUAL 0 OR NOT version MATCHES "^iniseal ${VERSION} \\(built ")
  message(FATAL_ERROR "${EXE} does not run under Wine: exit ${result}, printed '${version}' ${errors}")
endif()
message(STATUS "${EXE}: ${version}")
