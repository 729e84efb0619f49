# Script (cmake -P): writes the commit the source tree is at, from `git rev-parse HEAD`, to OUTPUT,
# the bundle's "latest_git_commit". Run at every build; the file is replaced only when the commit
# changed. Outside a repository nothing is written.
# Arguments: -DGIT_EXECUTABLE=... -DSOURCE_DIR=... -DOUTPUT=...
execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse HEAD
  WORKING_DIRECTORY ${SOURCE_DIR}
  OUTPUT_VARIABLE commit
  RESULT_VARIABLE rc
  OUTPUT_STRIP_TRAILING_WHITESPACE
  ERROR_QUIET)
if(NOT rc EQUAL 0 OR commit STREQUAL "")
  return()
endif()
set(text "${commit}\n")
if(EXISTS ${OUTPUT})
  file(READ ${OUTPUT} old)
  if(old STREQUAL text)
    return()
  endif()
endif()
# Replaced in one step, so that a client reading the bundle never sees half a file.
file(WRITE ${OUTPUT}.tmp "${text}")
file(RENAME ${OUTPUT}.tmp ${OUTPUT})
