# The REPL script, the bonus script and the library modules are compiled into
# the program: embed_scripts fills the REPL's placeholders and writes the C++
# source of tova::bootstrapText() and tova::builtInModules().
add_executable(embed_scripts src/tools/embed_scripts.cpp)
target_link_libraries(embed_scripts PRIVATE tova_core)

set(TOVA_SCRIPT_DIR ${CMAKE_SOURCE_DIR}/scripts)
# The library modules, in the order the snapshot lists them. This list is the
# only one: the embedder and the tests take it from here.
set(TOVA_LIBRARY_MODULES dict.TOVA math.TOVA sizefile.TOVA)
list(TRANSFORM TOVA_LIBRARY_MODULES PREPEND ${TOVA_SCRIPT_DIR}/lib/ OUTPUT_VARIABLE TOVA_LIBRARY_FILES)
set(TOVA_BOOTSTRAP_CPP ${CMAKE_BINARY_DIR}/generated/bootstrap.cpp)

add_custom_command(
  OUTPUT ${TOVA_BOOTSTRAP_CPP}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/generated
  COMMAND embed_scripts ${TOVA_SCRIPT_DIR}/repl.TOVA ${TOVA_SCRIPT_DIR}/bonus.TOVA
          ${TOVA_BOOTSTRAP_CPP} ${TOVA_LIBRARY_FILES}
  DEPENDS embed_scripts ${TOVA_SCRIPT_DIR}/repl.TOVA ${TOVA_SCRIPT_DIR}/bonus.TOVA ${TOVA_LIBRARY_FILES}
  COMMENT "Embedding the TOVA scripts"
  VERBATIM)

set(TOVA_EMBEDDED_SOURCES ${TOVA_BOOTSTRAP_CPP})
