# Zips the Windows builds that exist with the README for Windows users and the
# library's header, as iniseal-VERSION-windows.zip in OUTPUT_DIR:
#   iniseal-VERSION-windows/README.txt        docs/README-windows.txt, with CR LF
#   iniseal-VERSION-windows/include/iniseal/iniseal.h
#   iniseal-VERSION-windows/x86/iniseal.exe   from build/windows-x86 (the shipped one), with
#   iniseal-VERSION-windows/x86/iniseal.dll   the library, its import library
#   iniseal-VERSION-windows/x86/libiniseal.dll.a   and its exports for other linkers
#   iniseal-VERSION-windows/x86/iniseal.def
#   iniseal-VERSION-windows/x64/...           the same from build/windows-x64
# Run as: cmake -DSOURCE_DIR=... -DOUTPUT_DIR=... -DVERSION=... [-DBUILD_DIRS=a;b] -P windows-zip.cmake
# With no Windows build it says so and makes nothing, so it can run on any machine.

foreach(var SOURCE_DIR OUTPUT_DIR VERSION)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "windows-zip: ${var} is not set")
  endif()
endforeach()
if(NOT DEFINED BUILD_DIRS)
  set(BUILD_DIRS "${SOURCE_DIR}/build/windows-x86" "${SOURCE_DIR}/build/windows-x64")
endif()

set(name "iniseal-${VERSION}-windows")
set(stage "${OUTPUT_DIR}/_windows-zip")
set(zip "${OUTPUT_DIR}/${name}.zip")
file(REMOVE_RECURSE "${stage}")
file(REMOVE "${zip}")

set(found "")
foreach(dir IN LISTS BUILD_DIRS)
  if(EXISTS "${dir}/iniseal.exe")
    # "windows-x86" ships as x86/.
    get_filename_component(arch "${dir}" NAME)
    string(REGEX REPLACE "^windows-" "" arch "${arch}")
    foreach(file iniseal.exe iniseal.dll libiniseal.dll.a iniseal.def)
      if(NOT EXISTS "${dir}/${file}")
        message(FATAL_ERROR "windows-zip: ${dir} has iniseal.exe but no ${file}")
      endif()
      file(COPY "${dir}/${file}" DESTINATION "${stage}/${name}/${arch}")
    endforeach()
    list(APPEND found "${arch}")
  endif()
endforeach()

if(NOT found)
  message(STATUS "windows-zip: no Windows build (looked in ${BUILD_DIRS}); no zip made")
  return()
endif()

file(COPY_FILE "${SOURCE_DIR}/docs/README-windows.txt" "${stage}/${name}/README.txt")
file(COPY "${SOURCE_DIR}/include/iniseal/iniseal.h" DESTINATION "${stage}/${name}/include/iniseal")
file(MAKE_DIRECTORY "${OUTPUT_DIR}")
execute_process(COMMAND ${CMAKE_COMMAND} -E tar cf "${zip}" --format=zip "${name}"
                WORKING_DIRECTORY "${stage}" RESULT_VARIABLE result)
file(REMOVE_RECURSE "${stage}")
if(NOT result EQUAL 0)
  message(FATAL_ERROR "windows-zip: making ${zip} failed")
endif()
message(STATUS "windows-zip: ${zip} (${found})")
