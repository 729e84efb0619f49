# cmake -DCONFIGCRYPT=... -DOUT=... -P CheckTypes.cmake
# A member of a game class given a value of a kind it cannot take fails the step, naming the file,
# the configuration and the key, and nothing is written; the same files put right are encrypted.
file(REMOVE_RECURSE ${OUT})
file(MAKE_DIRECTORY ${OUT}/src)
file(WRITE ${OUT}/src/Good.json "// fine\n{ \"QVMainMenu$check\": { \"view\": { \"location\": [0.5, 0.5, 0, 0] } } }\n")
file(WRITE ${OUT}/src/Bad.json "{ \"QVMainMenu\": { \"view\": { \"location\": 5 } } }\n")

execute_process(COMMAND ${CONFIGCRYPT} ${OUT}/enc ${OUT}/src/Good.json ${OUT}/src/Bad.json
  RESULT_VARIABLE rc ERROR_VARIABLE err OUTPUT_VARIABLE out)
if(rc EQUAL 0 OR NOT err MATCHES "Bad.json: configuration QVMainMenu, key view.location: a number where a XKGraphicLocation goes")
  message(FATAL_ERROR "a number for a location: rc ${rc}, stderr ${err}")
endif()
if(EXISTS ${OUT}/enc/Good.jsonc OR EXISTS ${OUT}/enc/Bad.jsonc)
  message(FATAL_ERROR "a refused run wrote files")
endif()

file(WRITE ${OUT}/src/Bad.json "{ \"QVMainMenu\": { \"view\": { \"location\": [0.5, 0.5, 0, 0] } } }\n")
execute_process(COMMAND ${CONFIGCRYPT} ${OUT}/enc ${OUT}/src/Good.json ${OUT}/src/Bad.json
  RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0 OR NOT EXISTS ${OUT}/enc/Good.jsonc OR NOT EXISTS ${OUT}/enc/Bad.jsonc)
  message(FATAL_ERROR "the files put right: rc ${rc}, stderr ${err}")
endif()
