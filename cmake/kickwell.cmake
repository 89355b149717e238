# Shared build rules: warnings, dependencies, and the helpers every component uses.
include_guard(GLOBAL)
enable_testing()

if(WIN32)
  set(KICKWELL_PLATFORM windows)
  # Ship without the mingw runtime DLLs: everything but SDL is linked in.
  add_link_options(-static)
  add_compile_definitions(UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0A00)
else()
  set(KICKWELL_PLATFORM posix)
endif()

add_compile_options(-Wall -Wextra -Wno-unused-parameter)
if(KICKWELL_SANITIZE)
  add_compile_options(-fsanitize=${KICKWELL_SANITIZE} -fno-omit-frame-pointer)
  add_link_options(-fsanitize=${KICKWELL_SANITIZE})
endif()

# toml++ header-only without exceptions. Debian's CMake target carries the
# exceptions ABI of its shared library, so only its headers are used; the mingw
# compiler does not search /usr/include, hence the private include folder.
set(_toml_inc "${CMAKE_BINARY_DIR}/toml-include")
file(MAKE_DIRECTORY "${_toml_inc}")
if(NOT EXISTS "${_toml_inc}/toml++")
  file(CREATE_LINK /usr/include/toml++ "${_toml_inc}/toml++" SYMBOLIC)
endif()
add_library(kickwell_toml INTERFACE)
target_include_directories(kickwell_toml SYSTEM INTERFACE "${_toml_inc}")
# toml++ asserts on some malformed input in debug builds instead of reporting it.
target_compile_definitions(kickwell_toml INTERFACE TOML_HEADER_ONLY=1 TOML_EXCEPTIONS=0 "TOML_ASSERT=static_cast<void>")

# Google Test from Debian's sources, for both platforms.
if(NOT TARGET gtest)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest "${CMAKE_BINARY_DIR}/googletest" EXCLUDE_FROM_ALL SYSTEM)
endif()

# SDL 3 (shared), built by scripts/setup.sh.
if(WIN32)
  set(_sdl_dir "${KICKWELL_DEPS}/sdl3-windows")
else()
  set(_sdl_dir "${KICKWELL_DEPS}/sdl3-linux")
endif()
set(SDL3_DIR "${_sdl_dir}/lib/cmake/SDL3" CACHE PATH "" FORCE)
find_package(SDL3 CONFIG REQUIRED)
if(WIN32)
  set(KICKWELL_SDL_DLL "${_sdl_dir}/bin/SDL3.dll")
endif()

# Dear ImGui with its SDL 3 and SDL_GPU backends, compiled here.
set(_imgui "${KICKWELL_DEPS}/imgui")
add_library(kickwell_imgui STATIC
  ${_imgui}/imgui.cpp ${_imgui}/imgui_draw.cpp ${_imgui}/imgui_tables.cpp
  ${_imgui}/imgui_widgets.cpp ${_imgui}/imgui_demo.cpp
  ${_imgui}/backends/imgui_impl_sdl3.cpp ${_imgui}/backends/imgui_impl_sdlgpu3.cpp)
target_include_directories(kickwell_imgui SYSTEM PUBLIC ${_imgui} ${_imgui}/backends)
target_link_libraries(kickwell_imgui PUBLIC SDL3::SDL3)
target_compile_options(kickwell_imgui PRIVATE -w)

# Folder of the test programs the tests find beside themselves.
set(KICKWELL_TEST_BIN "${CMAKE_BINARY_DIR}/bin")
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY "${KICKWELL_TEST_BIN}")
set(CMAKE_LIBRARY_OUTPUT_DIRECTORY "${KICKWELL_TEST_BIN}")

if(WIN32 AND CMAKE_CROSSCOMPILING)
  set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_SOURCE_DIR}/scripts/wine-run.sh")
  # SDL3.dll beside the programs, so Wine finds it.
  file(COPY "${KICKWELL_SDL_DLL}" DESTINATION "${KICKWELL_TEST_BIN}")
endif()

# kickwell_component(NAME [DEPS ...]): library kickwell_NAME from the folder's
# *.cpp plus its posix/ or windows/ folder; include root is src/.
function(kickwell_component name)
  cmake_parse_arguments(K "" "" "DEPS" ${ARGN})
  file(GLOB _src CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp"
                                   "${CMAKE_CURRENT_SOURCE_DIR}/${KICKWELL_PLATFORM}/*.cpp")
  if(NOT _src)
    # A component still without code links as an empty library.
    set(_src "${CMAKE_CURRENT_BINARY_DIR}/empty_${name}.cpp")
    file(WRITE "${_src}" "")
  endif()
  add_library(kickwell_${name} STATIC ${_src})
  target_include_directories(kickwell_${name} PUBLIC "${PROJECT_SOURCE_DIR}/src")
  target_link_libraries(kickwell_${name} PUBLIC ${K_DEPS})
  if(EXISTS "${CMAKE_CURRENT_SOURCE_DIR}/tests")
    kickwell_tests(${name} "${CMAKE_CURRENT_SOURCE_DIR}/tests" kickwell_${name})
  endif()
endfunction()

# Every tests/NAME_test.cpp becomes one gtest program and one CTest test.
# Labels: unit by default; NAME_e2e_test.cpp is end-to-end, NAME_window_test.cpp
# needs a display; in the Windows tree every test is also labelled wine.
function(kickwell_tests prefix dir)
  file(GLOB _tests CONFIGURE_DEPENDS "${dir}/*_test.cpp")
  foreach(_t ${_tests})
    get_filename_component(_n "${_t}" NAME_WE)
    set(_exe ${prefix}_${_n})
    add_executable(${_exe} ${_t})
    target_link_libraries(${_exe} PRIVATE ${ARGN} GTest::gtest_main)
    target_include_directories(${_exe} PRIVATE "${PROJECT_SOURCE_DIR}/src")
    target_compile_definitions(${_exe} PRIVATE
      KICKWELL_SOURCE_DIR="${PROJECT_SOURCE_DIR}" KICKWELL_TEST_BIN="${KICKWELL_TEST_BIN}")
    if(_n MATCHES "_e2e_test$")
      set(_labels e2e)
    elseif(_n MATCHES "_window_test$")
      set(_labels window)
    else()
      set(_labels unit)
    endif()
    if(WIN32)
      list(APPEND _labels wine)
    endif()
    add_test(NAME ${_exe} COMMAND ${_exe} WORKING_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}")
    set_tests_properties(${_exe} PROPERTIES LABELS "${_labels}" TIMEOUT 900)
  endforeach()
endfunction()

# A benchmark: a program that prints figures, built but never run by CTest.
function(kickwell_benchmark name)
  add_executable(${name} ${ARGN})
  target_compile_definitions(${name} PRIVATE KICKWELL_SOURCE_DIR="${PROJECT_SOURCE_DIR}" KICKWELL_TEST_BIN="${KICKWELL_TEST_BIN}")
endfunction()
