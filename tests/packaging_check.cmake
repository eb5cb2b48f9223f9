# Checks what a user installs and what the packages are made of: the install
# layout, the installed tool's version, the man pages' markup, the changelog's
# version, the .debs in DEB_DIR as lintian sees them, the library's symbols
# file, and the Windows zip both with and without a Windows build to pick up.
#   cmake -DSOURCE_DIR=... -DBUILD_DIR=... -DVERSION=... -DSCRATCH=... -DDEB_DIR=...
#         [-DSANITIZED=ON] -P packaging_check.cmake

file(REMOVE_RECURSE "${SCRATCH}")

function(expect_file path)
  if(NOT EXISTS "${path}")
    message(FATAL_ERROR "missing: ${path}")
  endif()
endfunction()

# The install puts the tool in bin, the man page in share/man/man1, and the
# copyright and changelog in share/doc/iniseal.
set(prefix "${SCRATCH}/prefix")
execute_process(COMMAND ${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${prefix}"
                OUTPUT_QUIET RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed")
endif()
expect_file("${prefix}/bin/iniseal")
expect_file("${prefix}/share/man/man1/iniseal.1.gz")
expect_file("${prefix}/share/doc/iniseal/copyright")
expect_file("${prefix}/share/doc/iniseal/changelog.gz")
expect_file("${prefix}/share/man/man3/iniseal.3.gz")
execute_process(COMMAND "${prefix}/bin/iniseal" --version OUTPUT_VARIABLE version
                RESULT_VARIABLE result)
if(NOT result EQUAL 0 OR NOT version MATCHES "^iniseal ${VERSION} ")
  message(FATAL_ERROR "installed tool says: ${version} (exit ${result})")
endif()

# The man pages have no markup that groff warns about.
find_program(GROFF groff)
if(GROFF)
  foreach(page iniseal.1 iniseal.3)
    execute_process(COMMAND ${GROFF} -man -ww -z "${SOURCE_DIR}/docs/${page}"
                    ERROR_VARIABLE warnings RESULT_VARIABLE result)
    if(NOT result EQUAL 0 OR warnings)
      message(FATAL_ERROR "man page ${page}: ${warnings}")
    endif()
  endforeach()
endif()

# The changelog's latest entry is this version: a new version needs an entry.
file(STRINGS "${SOURCE_DIR}/packaging/changelog" latest LIMIT_COUNT 1)
if(NOT latest MATCHES "^iniseal \\(${VERSION}\\) ")
  message(FATAL_ERROR "packaging/changelog begins with \"${latest}\", not version ${VERSION}")
endif()

# lintian finds nothing wrong with the .debs: the tool's, the library's, its
# development files' and the Python module's. Its guess at unfortified calls is
# overridden in the tool's and the library's packages, so the checked copies
# are looked for here.
set(debs "")
foreach(package iniseal libiniseal1 libiniseal-dev python3-iniseal)
  file(GLOB deb "${DEB_DIR}/${package}_${VERSION}_*.deb")
  list(LENGTH deb count)
  if(NOT count EQUAL 1)
    message(FATAL_ERROR "not one ${package} .deb of ${VERSION} in ${DEB_DIR}: ${deb}")
  endif()
  list(APPEND debs "${deb}")
endforeach()
find_program(LINTIAN lintian)
if(LINTIAN)
  foreach(deb IN LISTS debs)
    execute_process(COMMAND ${LINTIAN} --display-info "${deb}" OUTPUT_VARIABLE lint
                    ERROR_VARIABLE lint_errors RESULT_VARIABLE result)
    message(STATUS "lintian ${deb} (exit ${result}):\n${lint}")
    if("\n${lint}" MATCHES "\n([EW]: |I: [^\n]*hardening-)" OR NOT result EQUAL 0)
      message(FATAL_ERROR "lintian found faults in ${deb}:\n${lint}${lint_errors}")
    endif()
  endforeach()
  set(binaries "${prefix}/bin/iniseal")
  if(NOT SANITIZED)  # a sanitizer's build leaves fortifying out
    file(GLOB library "${prefix}/lib*/libiniseal.so.${VERSION}"
         "${prefix}/lib*/*/libiniseal.so.${VERSION}")
    list(APPEND binaries ${library})
  endif()
  foreach(binary IN LISTS binaries)
    file(STRINGS "${binary}" checked REGEX "^__[a-z_]+_chk$")
    if(NOT checked)
      message(FATAL_ERROR "${binary} calls no checked copy: built without -D_FORTIFY_SOURCE?")
    endif()
  endforeach()
else()
  message(STATUS "lintian not found: the .debs are not linted (apt-get install lintian)")
endif()

# The library package's symbols file lists what the library exports, no more
# and no less.
file(GLOB library "${prefix}/lib*/libiniseal.so.1" "${prefix}/lib*/*/libiniseal.so.1")
execute_process(COMMAND nm -D --defined-only "${library}" OUTPUT_VARIABLE exported
                RESULT_VARIABLE result)
string(REGEX MATCHALL "iniseal_[a-z_]+" exported "${exported}")
file(STRINGS "${SOURCE_DIR}/packaging/libiniseal1.symbols" listed REGEX "^ iniseal_")
string(REGEX MATCHALL "iniseal_[a-z_]+" listed "${listed}")
list(SORT exported)
list(SORT listed)
if(NOT result EQUAL 0 OR NOT exported OR NOT exported STREQUAL listed)
  message(FATAL_ERROR "packaging/libiniseal1.symbols lists ${listed}; the library exports ${exported}")
endif()

function(make_windows_zip)
  execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${SOURCE_DIR} -DOUTPUT_DIR=${SCRATCH}/out
                          -DVERSION=${VERSION}
                          "-DBUILD_DIRS=${SCRATCH}/windows-x86;${SCRATCH}/windows-x64"
                          -P "${SOURCE_DIR}/cmake/windows-zip.cmake"
                  OUTPUT_QUIET RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "windows-zip failed")
  endif()
endfunction()
set(zip "${SCRATCH}/out/iniseal-${VERSION}-windows.zip")

# No Windows build: nothing made, and no failure.
make_windows_zip()
if(EXISTS "${zip}")
  message(FATAL_ERROR "a zip was made without a Windows build")
endif()

# Only the 32-bit build: the zip holds its exe, its library, the header and
# the README, and nothing else.
foreach(file iniseal.exe iniseal.dll libiniseal.dll.a iniseal.def)
  file(WRITE "${SCRATCH}/windows-x86/${file}" "MZ")
endforeach()
make_windows_zip()
execute_process(COMMAND ${CMAKE_COMMAND} -E tar tf "${zip}" OUTPUT_VARIABLE listing)
string(REGEX REPLACE "\n$" "" listing "${listing}")
string(REPLACE "\n" ";" listing "${listing}")
list(FILTER listing EXCLUDE REGEX "/$")
list(SORT listing)
set(expected "iniseal-${VERSION}-windows/README.txt"
    "iniseal-${VERSION}-windows/include/iniseal/iniseal.h"
    "iniseal-${VERSION}-windows/x86/iniseal.def" "iniseal-${VERSION}-windows/x86/iniseal.dll"
    "iniseal-${VERSION}-windows/x86/iniseal.exe" "iniseal-${VERSION}-windows/x86/libiniseal.dll.a")
if(NOT listing STREQUAL expected)
  message(FATAL_ERROR "zip holds: ${listing}")
endif()

# The README in the zip is the one for Windows users, in plain ASCII with
# CR LF line ends, as Notepad shows it right whatever the code page.
file(MAKE_DIRECTORY "${SCRATCH}/unzipped")
execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf "${zip}" WORKING_DIRECTORY "${SCRATCH}/unzipped"
                RESULT_VARIABLE result)
set(readme "${SCRATCH}/unzipped/iniseal-${VERSION}-windows/README.txt")
# Read as bytes (file(READ) as text drops CRs), one blank after each.
file(READ "${readme}" text HEX)
file(READ "${SOURCE_DIR}/docs/README-windows.txt" source HEX)
if(NOT result EQUAL 0 OR NOT text STREQUAL source)
  message(FATAL_ERROR "the zip's README.txt is not docs/README-windows.txt")
endif()
string(REGEX REPLACE "(..)" "\\1 " bytes "${text}")
string(REPLACE "0d 0a " "" bare "${bytes}")
if(NOT bytes MATCHES "0d 0a $" OR bare MATCHES "(^| )0[ad] ")
  message(FATAL_ERROR "README.txt does not end every line with CR LF")
endif()
if(bytes MATCHES "(^| )([089a-f][0-8bcef]|[189a-f][0-9a-f]|7f) ")
  message(FATAL_ERROR "README.txt is not plain ASCII")
endif()

file(REMOVE_RECURSE "${SCRATCH}")
