# cmake -DARTGEN=... -DMANIFEST=... -DCONFIGS=... -DTABLES=... -DFIXTURES=a.sql;b.sql -DOUT=... -P CheckArtgen.cmake
# Two runs write the same bytes; a name without a drawing rule, from the manifest or from a UI
# configuration, fails the run and is named; a file an earlier run wrote and a later one does not
# is removed; an "[elsewhere]" name whose picture is missing fails the run.
file(REMOVE_RECURSE ${OUT})
file(MAKE_DIRECTORY ${OUT}/configs)

function(artgen dir manifest configs)
  execute_process(COMMAND ${ARTGEN} ${dir} ${manifest} ${configs} ${TABLES} ${FIXTURES}
    RESULT_VARIABLE rc ERROR_VARIABLE err OUTPUT_VARIABLE out)
  set(rc ${rc} PARENT_SCOPE)
  set(err "${err}" PARENT_SCOPE)
endfunction()

artgen(${OUT}/a ${MANIFEST} ${CONFIGS})
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "first run failed (${rc}): ${err}")
endif()
artgen(${OUT}/b ${MANIFEST} ${CONFIGS})
file(GLOB files RELATIVE ${OUT}/a ${OUT}/a/*)
list(LENGTH files count)
if(count LESS 20)
  message(FATAL_ERROR "only ${count} files written")
endif()
foreach(f IN LISTS files)
  file(SHA256 ${OUT}/a/${f} one)
  file(SHA256 ${OUT}/b/${f} two)
  if(NOT one STREQUAL two)
    message(FATAL_ERROR "${f} differs between two runs")
  endif()
endforeach()

# A name the generator cannot draw.
file(READ ${MANIFEST} text)
file(WRITE ${OUT}/unknown.txt "hex_made_up\n${text}")
artgen(${OUT}/c ${OUT}/unknown.txt ${CONFIGS})
if(rc EQUAL 0 OR NOT err MATCHES "no drawing rule for these images:\n  hex_made_up")
  message(FATAL_ERROR "an unknown manifest name: rc ${rc}, stderr ${err}")
endif()
# An image a UI configuration names that nothing draws; configuration names are not images.
file(WRITE ${OUT}/configs/Placards.json
  "// comment\n{ \"PlacardBack\": { \"image\": \"placard_back\" }, \"Placard\": { \"image\": \"PlacardBack\", \"iconImage\": \"hex_ally\" } }\n")
artgen(${OUT}/c ${MANIFEST} ${OUT}/configs)
if(rc EQUAL 0 OR NOT err MATCHES "placard_back \\(named in Placards.json\\)" OR err MATCHES "PlacardBack|hex_ally")
  message(FATAL_ERROR "an unknown configuration image: rc ${rc}, stderr ${err}")
endif()

# A resource icon drawn once and then no longer named goes from the folder.
file(WRITE ${OUT}/extra.txt "iconZinc\n${text}")
artgen(${OUT}/a ${OUT}/extra.txt ${CONFIGS})
if(NOT rc EQUAL 0 OR NOT EXISTS ${OUT}/a/iconZinc@2x.png)
  message(FATAL_ERROR "an extra icon: rc ${rc}, stderr ${err}")
endif()
artgen(${OUT}/a ${MANIFEST} ${CONFIGS})
if(NOT rc EQUAL 0 OR EXISTS ${OUT}/a/iconZinc.png OR EXISTS ${OUT}/a/iconZinc@2x.png OR NOT EXISTS ${OUT}/a/iconIron.png)
  message(FATAL_ERROR "a stale icon stayed: rc ${rc}, stderr ${err}")
endif()

# Game data names are escaped in the atlas files; a unit without a key names no emblem.
file(WRITE ${OUT}/odd.sql
  "INSERT INTO building (id, name, base_cache_key, building_type_id, resource_type_id) VALUES (99999, 'Odd', 'odd\"&<key', 1, 0);\n"
  "INSERT INTO unit (id, name, base_cache_key) VALUES (99, 'Nameless', NULL);\n")
execute_process(COMMAND ${ARTGEN} ${OUT}/d ${MANIFEST} ${CONFIGS} ${TABLES} ${OUT}/odd.sql RESULT_VARIABLE rc ERROR_VARIABLE err)
file(GLOB xmls ${OUT}/d/map_props*.xml)
set(found FALSE)
foreach(xml IN LISTS xmls)
  file(READ ${xml} text)
  if(text MATCHES "name=\"odd&quot;&amp;&lt;key\"")
    set(found TRUE)
  endif()
endforeach()
if(NOT rc EQUAL 0 OR NOT found)
  message(FATAL_ERROR "an odd building key: rc ${rc}, escaped name found ${found}, stderr ${err}")
endif()

# The "[elsewhere]" names' pictures come from the folder given: a name with none there fails.
file(MAKE_DIRECTORY ${OUT}/nothing)
execute_process(COMMAND ${ARTGEN} --elsewhere ${OUT}/nothing ${OUT}/e ${MANIFEST} ${CONFIGS} ${TABLES} ${FIXTURES}
  RESULT_VARIABLE rc ERROR_VARIABLE err)
if(rc EQUAL 0 OR NOT err MATCHES "no picture of kit_")
  message(FATAL_ERROR "an elsewhere name without a picture: rc ${rc}, stderr ${err}")
endif()
