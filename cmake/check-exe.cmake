# Checks a built iniseal.exe: a console program for its processor that imports
# only the system's own DLLs, carries the project's version information and its
# application manifest; the shipped 32-bit one is large-address-aware and stays
# within 320 KiB: a budget that catches a dependency pulled in by mistake (the C++
# streams and their locales alone are several hundred KiB).
#   cmake -DEXE=... -DARCH=x86|x64 -DVERSION=... -DDESCRIPTION=... -DOBJDUMP=... -P check-exe.cmake
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/pe-headers.cmake)
iniseal_read_pe_headers(${EXE} ${ARCH} headers)
if(NOT headers MATCHES "Subsystem[ \t]+00000003")
  message(FATAL_ERROR "${EXE} is not a console program")
endif()
if(ARCH STREQUAL x86 AND NOT headers MATCHES "\n[ \t]*large address aware\n")
  message(FATAL_ERROR "${EXE} is not large-address-aware")
endif()

# The resource directory holds a version resource (type 16) and the manifest
# as resource 1 of type 24, the one Windows reads when it starts the program.
if(NOT headers MATCHES "Type Table[^\n]*\n[^\n]*Entry: ID: 0x000010,")
  message(FATAL_ERROR "${EXE} has no version resource")
endif()
if(NOT headers MATCHES "Entry: ID: 0x000018,[^\n]*\n[^\n]*Name Table[^\n]*\n[^\n]*Entry: ID: 0x000001,")
  message(FATAL_ERROR "${EXE} has no application manifest")
endif()

# The version resource's numbers and texts are the project's version.
include(${CMAKE_CURRENT_LIST_DIR}/version-resource.cmake)
check_version_resource(${EXE} ${VERSION} iniseal.exe "${DESCRIPTION}")

# The manifest: run as the invoker, declare Windows 7 to 11, take long paths,
# and leave the ANSI code page to the system.
file(STRINGS ${EXE} manifest REGEX "requestedExecutionLevel|supportedOS|activeCodePage|longPathAware")
if(NOT manifest MATCHES "requestedExecutionLevel level=\"asInvoker\"")
  message(FATAL_ERROR "${EXE}: the manifest does not ask to run as the invoker")
endif()
foreach(os 35138b9a-5d96-4fbd-8e2d-a2440225f93a 4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38
        1f676c76-80e1-4239-95bb-83d0f6d0da78 8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a)
  if(NOT manifest MATCHES "supportedOS Id=\"{${os}}\"")
    message(FATAL_ERROR "${EXE}: the manifest does not declare the system ${os}")
  endif()
endforeach()
if(NOT manifest MATCHES "longPathAware>true<")
  message(FATAL_ERROR "${EXE}: the manifest does not declare long paths")
endif()
if(manifest MATCHES "<activeCodePage")
  message(FATAL_ERROR "${EXE}: the manifest sets the ANSI code page")
endif()

file(SIZE ${EXE} size)
message(STATUS "${EXE}: ${size} bytes, imports ${imports}")
if(ARCH STREQUAL x86 AND size GREATER 327680)
  message(FATAL_ERROR "${EXE} is ${size} bytes, more than 320 KiB")
endif()
