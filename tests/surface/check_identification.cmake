# cmake -DLIBRARY=... -DVERSION=... -P check_identification.cmake
# The library names itself and its version in a text that `strings` finds.
file(STRINGS ${LIBRARY} found REGEX "^Lithium_Battey [0-9]")
if(NOT found MATCHES "(^|;)Lithium_Battey ${VERSION} ")
  message(FATAL_ERROR "no identification \"Lithium_Battey ${VERSION} ...\" in ${LIBRARY}; found: ${found}")
endif()
message(STATUS "identification: ${found}")
