# Fails when an include under src/ points up: from one layer of src/ to a higher one, or from one
# folder of src/game/ to a higher one. Run as `cmake -DROOT=<checkout> -P check_layers.cmake`
# (the test `structure.layers` does). The two orders below are the only place they are written.

# Bottom to top. A file may include its own layer or folder and any lower one.
set(QV_LAYERS platform scenegraph kit services mapdata game)
set(QV_GAME_FOLDERS
  core      # small shared types: hex pair, RNG, shell events, language choice, helpers by theme
  data      # the static game data: rows of the game-data database, shared properties
  records   # the server's records as decoded: player, towns, armies, commanders, items, world, events
  commands  # the command road's game commands and their delegate protocols
  session   # the game object's interface and the managers it owns: connection, notifications, chat
  model     # the live game objects: local player, towns, buildings, armies, commanders, reports
  map       # the world's map data: segments, tiles, sources, the camera
  ui        # the game's views, buttons, dialogs, popups
  mapview   # the isometric map's drawing, layers and markers
  battle    # battle simulation, replay and its scene
  hud       # the heads-up display
  menus     # the general menus and the map's context menus
  reports   # the reports menus
  social    # guild and chat menus
  events    # the timed events' menus
  goals     # goals, rewards and their menus
  commerce  # stores and purchases
  tutorial  # the scripted first run
  devtools  # developer tools
  shell     # the game object, the app delegate, log-in, scenes
)

if(NOT ROOT)
  message(FATAL_ERROR "pass -DROOT=<checkout>")
endif()

function(qv_rank list name out)
  list(FIND ${list} "${name}" index)
  set(${out} ${index} PARENT_SCOPE)
endfunction()

# The include path of the sources, in the compiler's order (cmake/QvTargets.cmake). The generated
# headers' folder lies in the build tree and holds none of the layers' files. Batched compiles
# (cmake/QvUnity.cmake) also have the checkout on it, so a file found there is refused too: it
# would not compile alone.
cmake_path(SET srcRoot NORMALIZE "${ROOT}/src/")
set(QV_INCLUDE_PATH "${ROOT}/src" "${ROOT}")

set(faults 0)
file(GLOB_RECURSE sources RELATIVE "${ROOT}/src" "${ROOT}/src/*.h" "${ROOT}/src/*.cpp")
foreach(source IN LISTS sources)
  string(REPLACE "/" ";" parts "${source}")
  list(GET parts 0 layer)
  qv_rank(QV_LAYERS "${layer}" layerRank)
  if(layerRank EQUAL -1)
    message(NOTICE "src/${source}: the layer '${layer}' has no place in the order")
    math(EXPR faults "${faults} + 1")
    continue()
  endif()
  set(folderRank -1)
  if(layer STREQUAL "game")
    list(LENGTH parts depth)
    if(depth LESS 3)
      message(NOTICE "src/${source}: game sources live in a folder of src/game/")
      math(EXPR faults "${faults} + 1")
      continue()
    endif()
    list(GET parts 1 folder)
    qv_rank(QV_GAME_FOLDERS "${folder}" folderRank)
    if(folderRank EQUAL -1)
      message(NOTICE "src/${source}: the folder 'src/game/${folder}' has no place in the order")
      math(EXPR faults "${faults} + 1")
      continue()
    endif()
  endif()
  # Each include is resolved to its file as the compiler would find it, whatever its spelling: a
  # quoted one first beside the including file, then each folder of the include path in turn.
  get_filename_component(sourceDir "${ROOT}/src/${source}" DIRECTORY)
  file(STRINGS "${ROOT}/src/${source}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]")
  foreach(line IN LISTS includes)
    if(NOT line MATCHES "^[ \t]*#[ \t]*include[ \t]*(\"([^\"]*)\"|<([^>]*)>)")
      continue()
    endif()
    if(CMAKE_MATCH_2)
      set(spelled "\"${CMAKE_MATCH_2}\"")
      set(target "${CMAKE_MATCH_2}")
      set(searched "${sourceDir}" ${QV_INCLUDE_PATH})
    else()
      set(spelled "<${CMAKE_MATCH_3}>")
      set(target "${CMAKE_MATCH_3}")
      set(searched ${QV_INCLUDE_PATH})
    endif()
    set(resolved "")
    foreach(dir IN LISTS searched)
      if(EXISTS "${dir}/${target}" AND NOT IS_DIRECTORY "${dir}/${target}")
        cmake_path(SET resolved NORMALIZE "${dir}/${target}")
        set(foundIn "${dir}")
        break()
      endif()
    endforeach()
    if(NOT resolved)
      continue()  # not one of ours (system, third-party or generated headers)
    endif()
    if(foundIn STREQUAL ROOT)
      message(NOTICE "src/${source} includes ${spelled}: found only through the checkout, which batched compiles alone have on the include path")
      math(EXPR faults "${faults} + 1")
    endif()
    cmake_path(IS_PREFIX srcRoot "${resolved}" NORMALIZE underSrc)
    if(NOT underSrc)
      message(NOTICE "src/${source} includes ${spelled}: a source under src/ may include only files under src/")
      math(EXPR faults "${faults} + 1")
      continue()
    endif()
    file(RELATIVE_PATH targetPath "${srcRoot}" "${resolved}")
    set(shown "${spelled}")
    if(NOT target STREQUAL targetPath)
      set(shown "${spelled} (src/${targetPath})")
    endif()
    string(REPLACE "/" ";" targetParts "${targetPath}")
    list(LENGTH targetParts targetDepth)
    list(GET targetParts 0 targetLayer)
    qv_rank(QV_LAYERS "${targetLayer}" targetRank)
    if(targetRank EQUAL -1 OR targetDepth LESS 2)
      message(NOTICE "src/${source} includes ${shown}: that file is in no layer of the order")
      math(EXPR faults "${faults} + 1")
    elseif(targetRank GREATER layerRank)
      message(NOTICE "src/${source} includes ${shown}: ${layer} may not include ${targetLayer}")
      math(EXPR faults "${faults} + 1")
    elseif(layer STREQUAL "game" AND targetLayer STREQUAL "game")
      if(targetDepth LESS 3)
        message(NOTICE "src/${source} includes ${shown}: game sources live in a folder of src/game/")
        math(EXPR faults "${faults} + 1")
        continue()
      endif()
      list(GET targetParts 1 targetFolder)
      qv_rank(QV_GAME_FOLDERS "${targetFolder}" targetFolderRank)
      if(targetFolderRank GREATER folderRank OR targetFolderRank EQUAL -1)
        message(NOTICE "src/${source} includes ${shown}: game/${folder} may not include game/${targetFolder}")
        math(EXPR faults "${faults} + 1")
      endif()
    endif()
  endforeach()
endforeach()

if(faults GREATER 0)
  message(FATAL_ERROR "${faults} include(s) break the order of layers (tools/layers/check_layers.cmake)")
endif()
list(LENGTH sources count)
message(STATUS "${count} sources include only their own level and those below it")
