# Helpers that give every Pel target the same flags and layout.

set(PEL_WARNINGS -Wall -Wextra -Wno-missing-field-initializers)
if(PEL_WERROR)
  list(APPEND PEL_WARNINGS -Werror)
endif()

add_library(pel_options INTERFACE)
target_compile_options(pel_options INTERFACE ${PEL_WARNINGS} -ffp-contract=off)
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

# Layers the build enforces. The source root is on no include path: each library's headers are
# reachable ("engine/core/Object.h") only through an include root of its own in the build tree,
# layers/<library>/, which holds one link to the library's folder. A library puts its root in its
# usage requirements, so a file sees its own library and those it links (PUBLIC ones of those
# transitively), and an include of a higher layer does not build ("No such file"). Programs (app/,
# tests/, bench/, tools/, fuzz/) see their own folders through pel_programs and the libraries
# they link. scripts/check-layers checks the same graph in seconds.
set(PEL_LAYER_ROOTS ${PROJECT_BINARY_DIR}/layers)

# pel_include_root(NAME FOLDER...): the include root layers/NAME/ with a link to each FOLDER
# (relative to the project root) at the same relative place.
function(pel_include_root name)
  foreach(folder ${ARGN})
    get_filename_component(parent ${PEL_LAYER_ROOTS}/${name}/${folder} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${folder} ${PEL_LAYER_ROOTS}/${name}/${folder} SYMBOLIC)
  endforeach()
endfunction()

add_library(pel_programs INTERFACE)
pel_include_root(pel_programs app tests bench tools fuzz)
target_include_directories(pel_programs INTERFACE ${PEL_LAYER_ROOTS}/pel_programs)
target_link_libraries(pel_programs INTERFACE pel_options)

# pel_library(NAME DIR [PUBLIC libs...] [PRIVATE libs...] [SEES libs...]): an object library from
# every .cpp below DIR. PUBLIC: what its headers include (consumers see it too); PRIVATE: what
# only its .cpp files include. SEES: Pel libraries whose headers it may include without a link
# line (an edge that would close a cycle of link lines: gameplay -> frame);
# their root joins the usage requirements, their objects come with the program's own link.
# Object libraries keep every translation unit in the final program, so types and start-up
# hooks that register themselves at static initialisation are never dropped by the linker.
function(pel_library name dir)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "" "PUBLIC;PRIVATE;SEES")
  get_filename_component(abs ${dir} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${abs})
  pel_include_root(${name} ${rel})
  set(seen)
  foreach(other ${arg_SEES})
    list(APPEND seen ${PEL_LAYER_ROOTS}/${other})
  endforeach()
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.c)
  add_library(${name} OBJECT ${sources})
  target_include_directories(${name} PUBLIC ${PEL_LAYER_ROOTS}/${name} ${seen})
  target_link_libraries(${name} PUBLIC pel_options ${arg_PUBLIC} PRIVATE ${arg_PRIVATE})
  # The Pel libraries whose objects a program linking this one needs too (pel_link).
  set(deps)
  foreach(lib ${arg_PUBLIC} ${arg_PRIVATE} ${arg_SEES})
    if(lib MATCHES "^pel_(engine_|toolkit|services|frame|gameplay)")
      list(APPEND deps ${lib})
    endif()
  endforeach()
  set_property(GLOBAL PROPERTY PEL_DEPS_${name} ${deps})
  set_property(GLOBAL APPEND PROPERTY PEL_LIBRARIES ${name})
endfunction()

# The Pel libraries, by layer.
set(PEL_ENGINE_LIBS pel_engine_math pel_engine_core pel_engine_platform pel_engine_prefs pel_engine_graphics
    pel_engine_physics pel_engine_render pel_engine_ui pel_engine_audio pel_engine_video pel_engine_web)
set(PEL_GAME_LIBS pel_toolkit pel_services pel_frame pel_gameplay)

# pel_link(TARGET LIBS...): TARGET uses the listed Pel libraries; it links the object files of
# those and of every Pel library they depend on (object files come only with a direct link line).
function(pel_link target)
  set(todo ${ARGN})
  set(all)
  while(todo)
    list(POP_FRONT todo lib)
    if(NOT lib IN_LIST all)
      list(APPEND all ${lib})
      get_property(deps GLOBAL PROPERTY PEL_DEPS_${lib})
      list(APPEND todo ${deps})
    endif()
  endwhile()
  target_link_libraries(${target} PRIVATE pel_programs ${all})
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
