# Read by cpack as it makes the packages (CPACK_PROJECT_CONFIG_FILE). Each
# component's description begins with its own summary line, so for the .debs
# the project's summary is not put before it (cpack leaves out the default).
if(CPACK_GENERATOR STREQUAL "DEB")
  set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${CPACK_DEFAULT_PACKAGE_DESCRIPTION_SUMMARY}")
endif()
