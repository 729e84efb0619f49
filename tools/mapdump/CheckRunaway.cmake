# cmake -DMAPDUMP=... -DFIXTURES=... -DOUT=... -P CheckRunaway.cmake
execute_process(COMMAND ${MAPDUMP} ${FIXTURES}/world-huge-town-count.json ${OUT} RESULT_VARIABLE rc ERROR_VARIABLE err
                TIMEOUT 100)
if(NOT rc EQUAL 0 OR NOT err MATCHES "holds [0-9]+ slots")
  message(FATAL_ERROR "a huge town count: rc ${rc}, stderr ${err}")
endif()

execute_process(COMMAND ${MAPDUMP} ${FIXTURES}/world-huge-radius.json ${OUT}.radius RESULT_VARIABLE rc ERROR_VARIABLE err
                TIMEOUT 100)
if(rc EQUAL 0 OR NOT err MATCHES "radius 2147483647 needs [0-9]+ segments; a dump takes at most 1002001")
  message(FATAL_ERROR "a huge radius: rc ${rc}, stderr ${err}")
endif()

# A torus whose outer circles lie far outside the world: the segments' walks skip them.
execute_process(COMMAND ${MAPDUMP} ${FIXTURES}/world-torus-far-outer-radius.json ${OUT}.far RESULT_VARIABLE rc ERROR_VARIABLE err
                TIMEOUT 100)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "a torus far outside the world: rc ${rc}, stderr ${err}")
endif()
