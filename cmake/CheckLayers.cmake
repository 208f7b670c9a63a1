cmake_minimum_required(VERSION 3.25)
# Run as a test (cmake -DROOT=<source> -P CheckLayers.cmake): every include of
# a project header in the plain layers points down or sideways into a layer
# that folder may use, never up into the window or the programs. The map is
# the project's layering; a new arrow belongs here only if the design wants it.
set(allowed_engine  engine)
set(allowed_board   board engine)
set(allowed_files   files engine)
set(allowed_display display engine)
set(allowed_tuning  tuning files engine)
set(allowed_loop    loop display tuning files board engine)

set(faults "")
foreach(layer engine board files display tuning loop)
  file(GLOB_RECURSE sources "${ROOT}/${layer}/*.h" "${ROOT}/${layer}/*.cpp")
  foreach(source ${sources})
    file(STRINGS "${source}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"[A-Za-z0-9_]+/")
    foreach(line ${lines})
      string(REGEX REPLACE "^[^\"]*\"([A-Za-z0-9_]+)/.*$" "\\1" target "${line}")
      if(NOT target IN_LIST allowed_${layer})
        file(RELATIVE_PATH where "${ROOT}" "${source}")
        list(APPEND faults "${where}: ${layer}/ may not include ${target}/ (${line})")
      endif()
    endforeach()
  endforeach()
endforeach()

if(faults)
  list(JOIN faults "\n" text)
  message(FATAL_ERROR "includes that point up a layer:\n${text}")
endif()
