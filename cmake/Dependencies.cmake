# Every outside library Pel builds on, found once and wrapped in imported targets.
# All of them come from Debian packages installed by scripts/setup.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)

find_package(fmt REQUIRED)
find_package(nlohmann_json REQUIRED)
find_package(CLI11 REQUIRED)
find_package(glm REQUIRED)
find_package(SQLite3 REQUIRED)
find_package(OpenSSL REQUIRED)
find_package(CURL REQUIRED)
find_package(SDL2 REQUIRED)
find_package(OpenAL REQUIRED)
find_package(OpenGL REQUIRED COMPONENTS OpenGL EGL)

# CMake's own find module: Debian's BulletConfig.cmake is broken.
find_package(Bullet REQUIRED MODULE)
add_library(pel_bullet INTERFACE)
target_include_directories(pel_bullet SYSTEM INTERFACE ${BULLET_INCLUDE_DIRS})
target_link_libraries(pel_bullet INTERFACE ${BULLET_LIBRARIES})

pkg_check_modules(PCRE2 REQUIRED IMPORTED_TARGET libpcre2-8)
pkg_check_modules(FFMPEG REQUIRED IMPORTED_TARGET libavformat libavcodec libswscale libavutil)

add_library(pel_stb INTERFACE)
target_include_directories(pel_stb SYSTEM INTERFACE /usr/include/stb)

if(PEL_TOP_LEVEL)
  find_package(GTest REQUIRED)
  find_package(benchmark REQUIRED)
  pkg_check_modules(HTTPLIB IMPORTED_TARGET cpp-httplib)
endif()
