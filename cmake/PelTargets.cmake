# Helpers that give every Pel target the same flags and layout.

set(PEL_WARNINGS -Wall -Wextra -Wno-missing-field-initializers)
if(PEL_WERROR)
  list(APPEND PEL_WARNINGS -Werror)
endif()

add_library(pel_options INTERFACE)
target_compile_options(pel_options INTERFACE ${PEL_WARNINGS} -ffp-contract=off)
target_include_directories(pel_options INTERFACE ${PROJECT_SOURCE_DIR})
target_compile_definitions(pel_options INTERFACE
  GLM_ENABLE_EXPERIMENTAL GLM_FORCE_DEPTH_ZERO_TO_ONE_OFF
  PEL_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
  PEL_GENERATED_ASSETS="${CMAKE_BINARY_DIR}/assets-generated"
  PEL_VERSION="${PROJECT_VERSION}")
if(PEL_SANITIZE)
  target_compile_options(pel_options INTERFACE -fsanitize=address,undefined,float-cast-overflow -fno-omit-frame-pointer
                                               -fno-sanitize-recover=undefined)
  target_link_options(pel_options INTERFACE -fsanitize=address,undefined,float-cast-overflow)
endif()

# Fuzzing (clang): coverage for libFuzzer on every Pel object, with ASan and UBSan. The function
# check of UBSan cannot be combined with coroutines and coverage in clang 14; g++'s warning
# names in pragmas are not clang's.
if(PEL_FUZZ)
  target_compile_options(pel_options INTERFACE -fsanitize=fuzzer-no-link,address,undefined,float-cast-overflow
                                               -fno-sanitize=function -fno-sanitize-recover=undefined
                                               -fno-omit-frame-pointer -Wno-unknown-warning-option)
  target_link_options(pel_options INTERFACE -fsanitize=address,undefined,float-cast-overflow)
endif()
# ThreadSanitizer (g++): at -O1, g++ 12 takes the tests' counting replacements of operator new
# and delete (malloc and free inside) for mismatched pairs, and a vector insert for an overflow.
if(PEL_TSAN)
  target_compile_options(pel_options INTERFACE -fsanitize=thread -fno-omit-frame-pointer
                                               $<$<COMPILE_LANGUAGE:CXX>:-Wno-mismatched-new-delete>
                                               -Wno-stringop-overflow)
  target_link_options(pel_options INTERFACE -fsanitize=thread)
endif()

# pel_library(NAME DIR [DEPS...]): an object library from every .cpp below DIR.
# Object libraries keep every translation unit in the final program, so types and start-up
# hooks that register themselves at static initialisation are never dropped by the linker.
# An executable lists every Pel library it needs (pel_link); DEPS bring usage requirements
# (include paths, outside libraries) only.
function(pel_library name dir)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.c)
  if(sources)
    add_library(${name} OBJECT ${sources})
    target_link_libraries(${name} PUBLIC pel_options ${ARGN})
  else()
    add_library(${name} INTERFACE)
    target_link_libraries(${name} INTERFACE pel_options ${ARGN})
  endif()
  set_property(GLOBAL APPEND PROPERTY PEL_LIBRARIES ${name})
endfunction()

# The Pel libraries in link order, by layer.
set(PEL_ENGINE_LIBS pel_engine_math pel_engine_core pel_engine_platform pel_engine_prefs pel_engine_physics
    pel_engine_ui pel_engine_render pel_engine_audio pel_engine_video pel_engine_web)
set(PEL_GAME_LIBS pel_toolkit pel_services pel_frame pel_gameplay)

# pel_link(TARGET LIBS...): links the object files of each listed Pel library into TARGET.
function(pel_link target)
  target_link_libraries(${target} PRIVATE ${ARGN})
endfunction()

# pel_test(NAME DIR [PEL LIBS...]): one GoogleTest executable from every .cpp in tests/DIR.
function(pel_test name dir)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  pel_link(${name} ${ARGN})
  target_link_libraries(${name} PRIVATE GTest::gtest GTest::gmock GTest::gtest_main)
  # LP_NUM_THREADS: software GL draws the tests' small pictures with two threads instead of one
  # per core. With a thread per core, LeakSanitizer's end-of-run scan of the threads sometimes
  # crashes inside its own tracer (seen on a fresh Debian 12 machine), failing a test that passed.
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "PEL_TEST_ASSETS=${PROJECT_SOURCE_DIR}/tests/data;SDL_AUDIODRIVER=dummy;ALSOFT_DRIVERS=null;LP_NUM_THREADS=2"
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
endfunction()
