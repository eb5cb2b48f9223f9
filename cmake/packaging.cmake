# Installing the tool and packing it: `cmake --install` puts the tool in bin
# and, off Windows, its man page in share/man/man1 and the copyright and
# changelog in share/doc/iniseal (component "tool"); lib/CMakeLists.txt
# installs the library ("library"), its header, link name, pkg-config file and
# CMake package ("development") and the Python module ("python"), and this file
# their man page and each package's copyright and changelog. `cpack` packs it
# all into a .tar.gz, and each component into a .deb of its own: iniseal,
# libiniseal1, libiniseal-dev, python3-iniseal. The package_windows target zips
# the Windows builds, when there are any, with the README for Windows users.

include(GNUInstallDirs)

install(TARGETS iniseal RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tool)
if(NOT WIN32)
  # Stripped as a distribution strips it: the compilers' version notes go too.
  if(CMAKE_OBJCOPY)
    install(CODE "
      if(CMAKE_INSTALL_DO_STRIP)
        execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment
          \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/$<TARGET_FILE_NAME:iniseal>\"
          COMMAND_ERROR_IS_FATAL ANY)
      endif()" COMPONENT tool)
  endif()

  # The man page and the changelog go out compressed as a Linux distribution
  # ships them: gzip -9n, whose output holds no name or time, so the same text
  # gives the same bytes. Compressed when the build is configured, so that an
  # install of a build of the tool alone finds them.
  find_program(INISEAL_GZIP gzip REQUIRED)
  function(iniseal_compress source output)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
    execute_process(COMMAND ${INISEAL_GZIP} -9nc ${source} OUTPUT_FILE ${output}
                    RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
      message(FATAL_ERROR "gzip failed on ${source}")
    endif()
  endfunction()
  set(compressed ${CMAKE_CURRENT_BINARY_DIR}/compressed)
  file(MAKE_DIRECTORY ${compressed})
  iniseal_compress(${PROJECT_SOURCE_DIR}/docs/iniseal.1 ${compressed}/iniseal.1.gz)
  iniseal_compress(${PROJECT_SOURCE_DIR}/docs/iniseal.3 ${compressed}/iniseal.3.gz)
  iniseal_compress(${PROJECT_SOURCE_DIR}/packaging/changelog ${compressed}/changelog.gz)

  install(FILES ${compressed}/iniseal.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
          COMPONENT tool)
  install(FILES packaging/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
          RENAME iniseal COMPONENT tool)
  install(FILES packaging/libiniseal1.lintian-overrides
          DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME libiniseal1
          COMPONENT library)
  install(FILES packaging/libiniseal-dev.lintian-overrides
          DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME libiniseal-dev
          COMPONENT development)
  install(FILES ${compressed}/iniseal.3.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man3
          COMPONENT development)
  # Every package carries the copyright and the changelog in a directory of its name.
  foreach(component_package tool:iniseal library:libiniseal1 development:libiniseal-dev
          python:python3-iniseal)
    string(REPLACE ":" ";" pair ${component_package})
    list(GET pair 0 component)
    list(GET pair 1 package)
    install(FILES packaging/copyright ${compressed}/changelog.gz
            DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package} COMPONENT ${component})
  endforeach()
endif()

# The packages' maintainer, also named in packaging/copyright and
# packaging/changelog; a distributor who packs the tool puts their own here.
set(INISEAL_PACKAGE_CONTACT "iniseal developers <iniseal-dev@example.org>"
    CACHE STRING "Maintainer of the packages: name <address>")

set(CPACK_PACKAGE_NAME iniseal)
set(CPACK_PACKAGE_VENDOR "iniseal developers")
set(CPACK_PACKAGE_CONTACT "${INISEAL_PACKAGE_CONTACT}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
# Lines of at most 80 characters; a blank line parts paragraphs.
set(CPACK_PACKAGE_DESCRIPTION [=[
iniseal folds the meaningful lines of an INI-style text file, read in whatever
encoding it finds (ANSI, UTF-8 or UTF-16, with or without a byte order mark),
into a 32-bit checksum and rewrites the file with the checksum as its first
line. It can also print the checksum alone, or verify that a sealed file's
first line still holds it, so that a script can tell whether the file was
changed by hand.

A file is either sealed completely or left byte for byte as it was.]=])
set(CPACK_RESOURCE_FILE_README "${PROJECT_SOURCE_DIR}/README.md")
set(CPACK_PACKAGE_DIRECTORY "${CMAKE_BINARY_DIR}/packages")
set(CPACK_STRIP_FILES TRUE)
if(WIN32)
  set(CPACK_GENERATOR ZIP)
else()
  set(CPACK_GENERATOR TGZ DEB)
endif()

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# dpkg-shlibdeps (dpkg-dev) works out the least versions of the libraries the
# tool needs; without it the package names them without versions.
find_program(INISEAL_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(INISEAL_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libstdc++6, libgcc-s1")
endif()

# One .deb for each component. The library's carries the symbols and shlibs
# files dpkg-shlibdeps reads for the programs that link it, and the trigger
# that runs ldconfig.
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/cpack-deb-descriptions.cmake)
set(CPACK_COMPONENTS_ALL tool library development python)
set(CPACK_DEBIAN_TOOL_PACKAGE_NAME iniseal)
set(CPACK_COMPONENT_TOOL_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION_SUMMARY}\n${CPACK_PACKAGE_DESCRIPTION}")

set(CPACK_DEBIAN_LIBRARY_PACKAGE_NAME libiniseal1)
set(CPACK_DEBIAN_LIBRARY_PACKAGE_SECTION libs)
set(CPACK_COMPONENT_LIBRARY_DESCRIPTION [=[library to check and verify INI files sealed by iniseal
libiniseal gives a program that reads an INI file sealed by iniseal the
checksum, the verdict and the seal the iniseal tool gives, by the same code:
whether the file's first line still holds the checksum of its content, so that
a hand edit shows. It reads every encoding the tool reads and may be called
from several threads at once.

This package holds the shared library.]=])
configure_file(${PROJECT_SOURCE_DIR}/packaging/libiniseal1.symbols
               ${CMAKE_CURRENT_BINARY_DIR}/debian-library/symbols COPYONLY)
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/debian-library/shlibs
     "libiniseal ${PROJECT_VERSION_MAJOR} libiniseal1 (>= ${PROJECT_VERSION})\n")
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/debian-library/triggers "activate-noawait ldconfig\n")
set(CPACK_DEBIAN_LIBRARY_PACKAGE_CONTROL_EXTRA ${CMAKE_CURRENT_BINARY_DIR}/debian-library/symbols
    ${CMAKE_CURRENT_BINARY_DIR}/debian-library/shlibs
    ${CMAKE_CURRENT_BINARY_DIR}/debian-library/triggers)
set(CPACK_DEBIAN_LIBRARY_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)

set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME libiniseal-dev)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS "libiniseal1 (= ${PROJECT_VERSION})")
set(CPACK_COMPONENT_DEVELOPMENT_DESCRIPTION [=[development files for libiniseal
The library gives a program that reads an INI file sealed by iniseal the
checksum, the verdict and the seal the iniseal tool gives, by the same code.

This package holds the C header, the link to the library, the pkg-config file,
the CMake package and the manual page iniseal(3).]=])

set(CPACK_DEBIAN_PYTHON_PACKAGE_NAME python3-iniseal)
set(CPACK_DEBIAN_PYTHON_PACKAGE_SECTION python)
set(CPACK_DEBIAN_PYTHON_PACKAGE_ARCHITECTURE all)
set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS "python3, libiniseal1 (>= ${PROJECT_VERSION})")
set(CPACK_COMPONENT_PYTHON_DESCRIPTION [=[Python module to check and verify INI files sealed by iniseal
The module iniseal gives Python programs the checksum, the verdict and the seal
of an INI file as the iniseal tool gives them, through libiniseal: check,
verify and seal return a small result, and every error raises an exception
that carries the status and the system's error number.]=])

include(CPack)

if(NOT WIN32)
  # Whatever Windows builds sit beside this one (see cmake/windows-zip.cmake).
  add_custom_target(package_windows
    COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${PROJECT_SOURCE_DIR}
            -DOUTPUT_DIR=${CPACK_PACKAGE_DIRECTORY} -DVERSION=${PROJECT_VERSION}
            -P ${PROJECT_SOURCE_DIR}/cmake/windows-zip.cmake
    VERBATIM)
  # Where this build cross-builds the exes itself, the zip takes fresh ones.
  foreach(arch x86 x64)
    if(TARGET windows_${arch})
      add_dependencies(package_windows windows_${arch})
    endif()
  endforeach()
endif()
