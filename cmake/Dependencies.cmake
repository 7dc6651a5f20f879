# System packages (installed by scripts/setup) as imported targets.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(OpenSSL REQUIRED COMPONENTS Crypto SSL)
find_package(CURL REQUIRED)
find_package(nlohmann_json REQUIRED)
find_package(fmt REQUIRED)
find_package(GTest REQUIRED)
find_package(benchmark QUIET)

pkg_check_modules(LUA REQUIRED IMPORTED_TARGET lua5.4)
pkg_check_modules(LUA_LPEG REQUIRED IMPORTED_TARGET lua5.4-lpeg)
pkg_check_modules(LUA_CJSON REQUIRED IMPORTED_TARGET lua5.4-cjson)
pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET libzip)

# Header-only packages.
add_library(velmora_asio INTERFACE)
target_compile_definitions(velmora_asio INTERFACE ASIO_STANDALONE ASIO_NO_DEPRECATED)
target_link_libraries(velmora_asio INTERFACE Threads::Threads)

add_library(velmora_stb INTERFACE)
target_include_directories(velmora_stb SYSTEM INTERFACE /usr/include/stb)

# Debian ships cpp-httplib as a compiled library: link it, and build its header with the
# library's feature defines (from pkg-config) so that the classes match.
pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
add_library(velmora_httplib INTERFACE)
target_link_libraries(velmora_httplib INTERFACE PkgConfig::HTTPLIB Threads::Threads)

# The cloud-save stand-in and the statistics server keep their records in SQLite.
pkg_check_modules(SQLITE3 REQUIRED IMPORTED_TARGET sqlite3)

# Sound output (OpenAL Soft) and clip decoding (libsndfile: WAV, OGG, FLAC).
pkg_check_modules(OPENAL REQUIRED IMPORTED_TARGET openal)
pkg_check_modules(SNDFILE REQUIRED IMPORTED_TARGET sndfile)

# Rendering, models and raycasts of the engine stand-in.
pkg_check_modules(EGL REQUIRED IMPORTED_TARGET egl)
pkg_check_modules(OPENGL REQUIRED IMPORTED_TARGET opengl)
pkg_check_modules(BULLET REQUIRED IMPORTED_TARGET bullet)
add_library(velmora_gl INTERFACE)
target_link_libraries(velmora_gl INTERFACE PkgConfig::EGL PkgConfig::OPENGL)
add_library(velmora_bullet INTERFACE)
target_link_libraries(velmora_bullet INTERFACE PkgConfig::BULLET)
add_library(velmora_tinygltf INTERFACE)
target_link_libraries(velmora_tinygltf INTERFACE tinygltf)

# XML for the scripts' base library (libpugixml-dev).
find_package(pugixml REQUIRED)

# UI text: glyphs (FreeType), shaping (HarfBuzz with its FreeType bridge), font lookup (fontconfig).
pkg_check_modules(FREETYPE REQUIRED IMPORTED_TARGET freetype2)
pkg_check_modules(HARFBUZZ REQUIRED IMPORTED_TARGET harfbuzz)
pkg_check_modules(FONTCONFIG REQUIRED IMPORTED_TARGET fontconfig)

# `velmora run --window`: an SDL2 window with an OpenGL context, and its input events.
pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)
# Xlib, to learn that the X display of a window went away (SDL does not say).
pkg_check_modules(X11 REQUIRED IMPORTED_TARGET x11)
