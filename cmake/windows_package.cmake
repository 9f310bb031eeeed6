# The Windows download: `cpack -G ZIP` in the windows-release build (or
# `cmake --workflow --preset windows-package`) writes
# facetup-<version>-win64.zip, a folder of that name holding facetup.exe,
# README.txt, LICENSE.txt and MANUAL.txt (the manual page as plain text:
# Windows has no man). The texts have CR LF line ends.
find_program(FACETUP_GROFF groff)
if(NOT FACETUP_GROFF)
  message(FATAL_ERROR "The Windows download's manual is made with groff (Debian package groff-base)")
endif()
set(FACETUP_LICENSE_FILE ${PROJECT_SOURCE_DIR}/LICENSE CACHE FILEPATH "The license the Windows download carries")

set(texts ${CMAKE_CURRENT_BINARY_DIR}/download)
set(text_script ${PROJECT_SOURCE_DIR}/cmake/windows_text.cmake)
# A README of the download's own: the project's README speaks of Debian,
# man and the build.
set(readme ${PROJECT_SOURCE_DIR}/docs/windows-readme.txt)
add_custom_command(OUTPUT ${texts}/README.txt
  COMMAND ${CMAKE_COMMAND} -DIN=${readme} -DOUT=${texts}/README.txt -P ${text_script}
  DEPENDS ${readme} ${text_script} VERBATIM)
add_custom_command(OUTPUT ${texts}/LICENSE.txt
  COMMAND ${CMAKE_COMMAND} -DIN=${FACETUP_LICENSE_FILE} -DOUT=${texts}/LICENSE.txt -P ${text_script}
  DEPENDS ${FACETUP_LICENSE_FILE} ${text_script} VERBATIM)
add_custom_command(OUTPUT ${texts}/MANUAL.txt
  COMMAND ${CMAKE_COMMAND} -DIN=${PROJECT_SOURCE_DIR}/facetup.1 -DOUT=${texts}/MANUAL.txt -DGROFF=${FACETUP_GROFF}
          -P ${text_script}
  DEPENDS ${PROJECT_SOURCE_DIR}/facetup.1 ${text_script} VERBATIM)
add_custom_target(download_texts ALL DEPENDS ${texts}/README.txt ${texts}/LICENSE.txt ${texts}/MANUAL.txt)

install(TARGETS facetup RUNTIME DESTINATION .)
install(FILES ${texts}/README.txt ${texts}/LICENSE.txt ${texts}/MANUAL.txt DESTINATION .)

set(CPACK_PACKAGE_NAME facetup)
set(CPACK_PACKAGE_VERSION ${FACETUP_VERSION})
set(CPACK_PACKAGE_FILE_NAME facetup-${FACETUP_VERSION}-win64)
set(CPACK_GENERATOR ZIP)
set(CPACK_STRIP_FILES ON)
include(CPack)
