# Assembles the unpacked package folder: the program, the build kit (sdk),
# the names file, licences and notices, the ISO and private folders.
#   cmake -DOUT=... -DSOURCE=... -DPROGRAM=... -DEXTRA_FILES=... -DPACKAGE_TOML=...
#         -DDEMOKIT=... -DDEPS=... -P assemble.cmake
set(_kit "${SOURCE}/kit")
file(MAKE_DIRECTORY "${OUT}" "${OUT}/private" "${OUT}/ISO" "${OUT}/licenses")

file(COPY "${PROGRAM}" DESTINATION "${OUT}")
foreach(_f ${EXTRA_FILES})
  if(EXISTS "${_f}")
    file(COPY "${_f}" DESTINATION "${OUT}")
  endif()
endforeach()

# The build kit. The runtime's sources go under include/, where the game's
# sources reach them as "ppc/...".
file(REMOVE_RECURSE "${OUT}/sdk")
file(MAKE_DIRECTORY "${OUT}/sdk/include" "${OUT}/sdk/games/demo/config")
file(COPY "${PACKAGE_TOML}" DESTINATION "${OUT}/sdk")
get_filename_component(_toml_name "${PACKAGE_TOML}" NAME)
if(NOT _toml_name STREQUAL "package.toml")
  file(RENAME "${OUT}/sdk/${_toml_name}" "${OUT}/sdk/package.toml")
endif()
file(COPY "${_kit}/sdk/ppc" DESTINATION "${OUT}/sdk/include")
file(COPY "${_kit}/sdk/games/common" DESTINATION "${OUT}/sdk/games")
file(COPY "${_kit}/sdk/games/demo/recomp.toml" "${_kit}/sdk/games/demo/game.cpp" DESTINATION "${OUT}/sdk/games/demo")
file(COPY "${DEMOKIT}/game.toml" DESTINATION "${OUT}/sdk/games/demo")
file(COPY_FILE "${DEMOKIT}/kwdemo.symbols.txt" "${OUT}/sdk/games/demo/config/symbols.txt")

file(COPY "${_kit}/package/names_do2006.toml" "${_kit}/package/NOTICE.md" DESTINATION "${OUT}")
file(COPY "${_kit}/package/ISO/README.txt" DESTINATION "${OUT}/ISO")

# The licences of what the program ships, from the sources it was built from.
file(COPY_FILE "${DEPS}/imgui/LICENSE.txt" "${OUT}/licenses/imgui.txt")
file(GLOB _sdl_license "${DEPS}/src/sdl3-*/LICENSE.txt")
if(_sdl_license)
  list(GET _sdl_license 0 _sdl_license)
  file(COPY_FILE "${_sdl_license}" "${OUT}/licenses/SDL3.txt")
endif()
if(EXISTS "${DEPS}/fonts/OFL.txt")
  file(COPY_FILE "${DEPS}/fonts/OFL.txt" "${OUT}/licenses/MPLUSRounded1c.txt")
endif()
if(EXISTS /usr/share/doc/libtomlplusplus-dev/copyright)
  file(COPY_FILE /usr/share/doc/libtomlplusplus-dev/copyright "${OUT}/licenses/tomlplusplus.txt")
endif()
message(STATUS "package folder: ${OUT}")
