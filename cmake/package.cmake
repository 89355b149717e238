# The `package` target: the unpacked package folder in <build>/package, for the
# tree's platform (the Windows tree makes the Windows package, with its
# package.toml naming .dll and the toolchain). The `release` target: the same
# folder made afresh and packed into the archive a user downloads,
# <build>/kickwell-<version>-<platform>-x64.zip (Windows) or .tar.gz (Linux).
set(KICKWELL_WIN_TOOLCHAIN_URL "" CACHE STRING "Windows package: address of the compiler archive (empty: none)")
set(KICKWELL_WIN_TOOLCHAIN_SHA256 "" CACHE STRING "Windows package: SHA-256 of the compiler archive")
set(KICKWELL_WIN_TOOLCHAIN_DIR "" CACHE STRING "Windows package: the archive's top folder")
set(KICKWELL_WIN_TOOLCHAIN_CXX "" CACHE STRING "Windows package: the compiler inside that folder")

if(TARGET kickwell AND TARGET kickwell_demokit)
  if(WIN32)
    set(KICKWELL_PACKAGE_VERSION "${PROJECT_VERSION}")
    set(_toml "${CMAKE_BINARY_DIR}/package-windows/package.toml")
    configure_file("${PROJECT_SOURCE_DIR}/kit/package-windows/package.toml.in" "${_toml}" @ONLY)
    set(_extra "${KICKWELL_SDL_DLL}")
    set(KICKWELL_RELEASE_NAME "kickwell-${PROJECT_VERSION}-windows-x64" CACHE INTERNAL "")
    set(KICKWELL_RELEASE_ARCHIVE "${CMAKE_BINARY_DIR}/${KICKWELL_RELEASE_NAME}.zip" CACHE INTERNAL "")
    set(_pack cf)
    set(_format --format=zip)
    set(KICKWELL_PLATFORM_NAME windows)
  else()
    set(_toml "${PROJECT_SOURCE_DIR}/kit/sdk/package.toml")
    set(_extra "${KICKWELL_SDL_SO}")
    set(KICKWELL_RELEASE_NAME "kickwell-${PROJECT_VERSION}-linux-x64" CACHE INTERNAL "")
    set(KICKWELL_RELEASE_ARCHIVE "${CMAKE_BINARY_DIR}/${KICKWELL_RELEASE_NAME}.tar.gz" CACHE INTERNAL "")
    set(_pack cfz)
    set(_format --format=gnutar)
    set(KICKWELL_PLATFORM_NAME linux)
  endif()
  set(_assemble ${CMAKE_COMMAND} -DSOURCE=${PROJECT_SOURCE_DIR}
      -DPROGRAM=$<TARGET_FILE:kickwell> "-DEXTRA_FILES=${_extra}" -DPACKAGE_TOML=${_toml}
      -DDEMOKIT=${KICKWELL_DEMOKIT_DIR} -DDEPS=${KICKWELL_DEPS})
  add_custom_target(package
    COMMAND ${_assemble} -DOUT=${CMAKE_BINARY_DIR}/package -P "${PROJECT_SOURCE_DIR}/kit/package/assemble.cmake"
    DEPENDS kickwell kickwell_demokit
    COMMENT "Assembling the package folder"
    VERBATIM)

  # Made again only when one of its parts changes.
  file(GLOB_RECURSE _kit_files CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/kit/package/*" "${PROJECT_SOURCE_DIR}/kit/sdk/*")
  set(_stage "${CMAKE_BINARY_DIR}/release")
  add_custom_command(
    OUTPUT "${KICKWELL_RELEASE_ARCHIVE}"
    COMMAND ${CMAKE_COMMAND} -E rm -rf "${_stage}"
    COMMAND ${_assemble} -DOUT=${_stage}/${KICKWELL_RELEASE_NAME} -P "${PROJECT_SOURCE_DIR}/kit/package/assemble.cmake"
    # Debug information stays in the build tree.
    COMMAND ${CMAKE_STRIP} --strip-debug "${_stage}/${KICKWELL_RELEASE_NAME}/$<TARGET_FILE_NAME:kickwell>"
    COMMAND ${CMAKE_COMMAND} -E rm -f "${KICKWELL_RELEASE_ARCHIVE}"
    COMMAND ${CMAKE_COMMAND} -E chdir "${_stage}"
            ${CMAKE_COMMAND} -E tar ${_pack} "${KICKWELL_RELEASE_ARCHIVE}" ${_format} "${KICKWELL_RELEASE_NAME}"
    DEPENDS kickwell $<TARGET_FILE:kickwell> kickwell_demokit "${KICKWELL_DEMOKIT_DIR}/game.toml"
            "${KICKWELL_DEMOKIT_DIR}/kwdemo.symbols.txt" "${_toml}" ${_extra} ${_kit_files}
            "${PROJECT_SOURCE_DIR}/kit/package/assemble.cmake"
    COMMENT "Packing ${KICKWELL_RELEASE_NAME}"
    VERBATIM)
  add_custom_target(release ALL DEPENDS "${KICKWELL_RELEASE_ARCHIVE}")

  # The archive unpacked elsewhere and run (not in the sanitizer trees, which
  # build only the programs they test).
  if(NOT KICKWELL_SANITIZE)
    if(WIN32)
      set(_labels e2e wine)
    else()
      set(_labels e2e)
    endif()
    add_test(NAME release_archive_e2e_test
      COMMAND bash "${PROJECT_SOURCE_DIR}/kit/package/tests/release_archive_e2e_test.sh" ${KICKWELL_PLATFORM_NAME}
              "${KICKWELL_RELEASE_ARCHIVE}" "${PROJECT_SOURCE_DIR}" "${KICKWELL_TEST_BIN}" "${KICKWELL_DEMOKIT_DIR}"
              "${KICKWELL_DEPS}" "${CMAKE_BINARY_DIR}")
    set_tests_properties(release_archive_e2e_test PROPERTIES LABELS "${_labels}" TIMEOUT ${KICKWELL_TEST_TIMEOUT})
  endif()
endif()
