# Installs the build into a scratch prefix and uses the library as a client
# would: the layout, the exported symbols, a C program built with pkg-config
# and a CMake project with find_package(iniseal CONFIG), each run on a file,
# and the Python module.
#   cmake -DSOURCE_DIR=... -DBUILD_DIR=... -DVERSION=... -DSCRATCH=... -DC_COMPILER=...
#         -DPYTHON=... -P library_install_check.cmake

file(REMOVE_RECURSE "${SCRATCH}")
set(prefix "${SCRATCH}/prefix")

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "failed (${result}): ${ARGN}\n${out}${err}")
  endif()
  set(output "${out}" PARENT_SCOPE)
endfunction()

run(${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${prefix}")

# GNUInstallDirs picks the library directory; find it by the library.
file(GLOB_RECURSE libraries LIST_DIRECTORIES false "${prefix}/libiniseal.so*")
list(FILTER libraries INCLUDE REGEX "/libiniseal\\.so\\.1$")
if(NOT libraries)
  message(FATAL_ERROR "no libiniseal.so.1 under ${prefix}")
endif()
get_filename_component(libdir "${libraries}" DIRECTORY)
foreach(file "${prefix}/include/iniseal/iniseal.h" "${libdir}/libiniseal.so"
             "${libdir}/libiniseal.so.${VERSION}" "${libdir}/pkgconfig/iniseal.pc"
             "${libdir}/cmake/iniseal/iniseal-config.cmake"
             "${libdir}/cmake/iniseal/iniseal-config-version.cmake")
  if(NOT EXISTS "${file}")
    message(FATAL_ERROR "missing: ${file}")
  endif()
endforeach()

# The soname carries the major version, and the library exports iniseal_* alone.
run(readelf -d "${libdir}/libiniseal.so.${VERSION}")
if(NOT output MATCHES "\\(SONAME\\) +Library soname: \\[libiniseal\\.so\\.1\\]")
  message(FATAL_ERROR "soname is not libiniseal.so.1:\n${output}")
endif()
run(nm -D --defined-only "${libdir}/libiniseal.so.1")
string(REGEX REPLACE "[^\n]* [A-Za-z] iniseal_[a-z_]+\n" "" others "${output}")
if(NOT output MATCHES "iniseal_verify_file" OR NOT others STREQUAL "")
  message(FATAL_ERROR "exported besides iniseal_*:\n${others}")
endif()

# A sealed file the clients verify, and the answer they must give.
file(WRITE "${SCRATCH}/hostcfg.ini" "0x7ec462d\r\n[section]\r\nkey=1\r\n; comment\r\n\r\nname = value \r\n")
set(expected "ok 0x7ec462d 1 ${VERSION}\n")

# C with pkg-config, as C99.
set(ENV{PKG_CONFIG_PATH} "${libdir}/pkgconfig")
run(pkg-config --cflags --libs iniseal)
separate_arguments(flags UNIX_COMMAND "${output}")
run(${C_COMPILER} -std=c99 -Wall -Wextra -Werror "${SOURCE_DIR}/tests/library_consumer/verify.c"
    -o "${SCRATCH}/verify-pc" ${flags})
set(ENV{LD_LIBRARY_PATH} "${libdir}")
run("${SCRATCH}/verify-pc" "${SCRATCH}/hostcfg.ini")
if(NOT output STREQUAL expected)
  message(FATAL_ERROR "pkg-config client says: ${output}")
endif()
unset(ENV{LD_LIBRARY_PATH})

# A CMake project with find_package.
run(${CMAKE_COMMAND} -S "${SOURCE_DIR}/tests/library_consumer" -B "${SCRATCH}/consumer"
    -DCMAKE_C_COMPILER=${C_COMPILER} "-DCMAKE_PREFIX_PATH=${prefix}")
run(${CMAKE_COMMAND} --build "${SCRATCH}/consumer")
run("${SCRATCH}/consumer/verify" "${SCRATCH}/hostcfg.ini")
if(NOT output STREQUAL expected)
  message(FATAL_ERROR "find_package client says: ${output}")
endif()

# The Python module, found where it was installed, finds the library
# installed with it, and answers as the installed tool does.
file(GLOB_RECURSE modules "${prefix}/iniseal.py")
if(NOT modules)
  message(FATAL_ERROR "no iniseal.py under ${prefix}")
endif()
get_filename_component(module_dir "${modules}" DIRECTORY)
set(ENV{PYTHONPATH} "${module_dir}")
run(${PYTHON} "${SOURCE_DIR}/tests/library_python_check.py" "${prefix}/bin/iniseal"
    "${SCRATCH}/python" "${VERSION}")

file(REMOVE_RECURSE "${SCRATCH}")
