# FACETUP_FUZZ_CHECKS: the names of the fuzz checks, read from their one
# list, kChecks in fuzz/checks.h.
file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/checks.h check_entries REGEX "^    {\"[a-z_]+\", [a-z_]+},$")
set(FACETUP_FUZZ_CHECKS "")
foreach(entry IN LISTS check_entries)
  string(REGEX REPLACE "^    {\"([a-z_]+)\".*" "\\1" name "${entry}")
  list(APPEND FACETUP_FUZZ_CHECKS ${name})
endforeach()
if(NOT FACETUP_FUZZ_CHECKS)
  message(FATAL_ERROR "no fuzz checks found in fuzz/checks.h")
endif()
