# The web build (emscripten): the libraries come from TT_WEB_PREFIX, built by scripts/web
# (tools/web/build-deps), as the same imported targets the native build finds, so the
# module folders link them by the same names.
if(NOT TT_WEB_PREFIX)
  message(FATAL_ERROR "the web build needs -DTT_WEB_PREFIX=<libraries>: run scripts/web")
endif()

function(tt_web_lib target)
  add_library(${target} INTERFACE IMPORTED GLOBAL)
  set(libs)
  foreach(name ${ARGN})
    list(APPEND libs ${TT_WEB_PREFIX}/lib/lib${name}.a)
  endforeach()
  set_target_properties(${target} PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES "${TT_WEB_PREFIX}/include;${TT_WEB_PREFIX}/include/SDL2"
    INTERFACE_LINK_LIBRARIES "${libs}")
endfunction()

tt_web_lib(PkgConfig::SDL2 SDL2_image SDL2_ttf freetype SDL2)
tt_web_lib(PkgConfig::SDL2_MIXER SDL2_mixer SDL2)
tt_web_lib(box2d::box2d box2d)
tt_web_lib(SQLite::SQLite3 sqlite3)
tt_web_lib(ZLIB::ZLIB z)
tt_web_lib(nlohmann_json::nlohmann_json)
# No threads on the web (no cross-origin isolation needed): modules that start a thread
# natively have a form without one there.
add_library(Threads::Threads INTERFACE IMPORTED GLOBAL)

# libc++ 13 has coroutines only as <experimental/coroutine> (engine/loop/coroutine.h);
# clang 14 marks that form deprecated.
add_compile_options(-Wno-deprecated-experimental-coroutine)
# The delayed callbacks and the task runner catch what a callback throws.
add_compile_options(-fexceptions)
add_link_options(-fexceptions)

# One translation unit per dozen sources: emscripten's compiler spends most of the web
# build's time parsing the same headers again (a 2-core build took 99 s this way, against
# more than 400 s file by file). File-local helpers must therefore have distinct names.
set(CMAKE_UNITY_BUILD ON)
set(CMAKE_UNITY_BUILD_BATCH_SIZE 12)
