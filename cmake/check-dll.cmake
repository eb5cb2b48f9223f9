# Checks a built iniseal.dll: a DLL for its processor that imports only the
# system's own DLLs, exports the library's functions and nothing else, and
# carries the project's version information.
#   cmake -DDLL=... -DARCH=x86|x64 -DVERSION=... -DOBJDUMP=... -P check-dll.cmake
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/pe-headers.cmake)
iniseal_read_pe_headers(${DLL} ${ARCH} headers)
if(NOT headers MATCHES "\n[ \t]*DLL\n")
  message(FATAL_ERROR "${DLL} is not a DLL")
endif()

# The export table names the interface's functions, undecorated, and nothing else.
string(REGEX MATCH "\\[Ordinal/Name Pointer\\] Table\n(([ \t]+\\[[ 0-9]+\\] [^\n]+\n)+)" ignored
       "${headers}")
string(REGEX MATCHALL "\\] [^\n]+" exports "${CMAKE_MATCH_1}")
list(TRANSFORM exports REPLACE "[]] " "")
list(SORT exports)
set(expected iniseal_check_file iniseal_check_file_w iniseal_check_memory iniseal_seal_file
    iniseal_seal_file_w iniseal_status_text iniseal_verify_file iniseal_verify_file_w
    iniseal_verify_memory iniseal_version)
if(NOT exports STREQUAL expected)
  message(FATAL_ERROR "${DLL} exports ${exports}; expected ${expected}")
endif()

if(NOT headers MATCHES "Type Table[^\n]*\n[^\n]*Entry: ID: 0x000010,")
  message(FATAL_ERROR "${DLL} has no version resource")
endif()
include(${CMAKE_CURRENT_LIST_DIR}/version-resource.cmake)
check_version_resource(${DLL} ${VERSION} iniseal.dll
                       "iniseal library: checks, verifies and seals INI files")

file(SIZE ${DLL} size)
message(STATUS "${DLL}: ${size} bytes, imports ${imports}, exports ${exports}")
