# One text file of the Windows download, with CR LF line ends (Notepad before
# Windows 10 shows a file of LF line ends as one long line):
#   cmake -DIN=<file> -DOUT=<file> [-DGROFF=<groff>] -P windows_text.cmake
# With GROFF, IN is a manual page and OUT its plain-text rendering (no bold
# or underline by overstriking, no hyphenation), as `man` would show it.
if(GROFF)
  execute_process(COMMAND ${GROFF} -man -Tascii -P-cbou -rHY=0 ${IN}
                  OUTPUT_VARIABLE text RESULT_VARIABLE failed ERROR_VARIABLE complaint)
  if(failed OR NOT complaint STREQUAL "")
    message(FATAL_ERROR "${GROFF} could not render ${IN}: ${complaint}")
  endif()
else()
  file(READ ${IN} text)
endif()
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE ${OUT} "${text}")
