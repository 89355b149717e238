# The `package` target: the unpacked package folder in <build>/package, for the
# tree's platform (the Windows tree makes the Windows package, with its
# package.toml naming .dll and the toolchain).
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
  else()
    set(_toml "${PROJECT_SOURCE_DIR}/kit/sdk/package.toml")
    set(_extra "")
  endif()
  add_custom_target(package
    COMMAND ${CMAKE_COMMAND} -DOUT=${CMAKE_BINARY_DIR}/package -DSOURCE=${PROJECT_SOURCE_DIR}
            -DPROGRAM=$<TARGET_FILE:kickwell> "-DEXTRA_FILES=${_extra}" -DPACKAGE_TOML=${_toml}
            -DDEMOKIT=${KICKWELL_DEMOKIT_DIR} -DDEPS=${KICKWELL_DEPS}
            -P "${PROJECT_SOURCE_DIR}/kit/package/assemble.cmake"
    DEPENDS kickwell kickwell_demokit
    COMMENT "Assembling the package folder"
    VERBATIM)
endif()
