# The REPL script, the bonus script and the library modules are compiled into
# the program: embed_scripts fills the REPL's placeholders and writes the C++
# source of tova::bootstrapText().
add_executable(embed_scripts src/main/embed_scripts.cpp)
target_link_libraries(embed_scripts PRIVATE tova_core)

set(TOVA_SCRIPT_DIR ${CMAKE_SOURCE_DIR}/scripts)
set(TOVA_SCRIPT_FILES
  ${TOVA_SCRIPT_DIR}/repl.TOVA
  ${TOVA_SCRIPT_DIR}/bonus.TOVA
  ${TOVA_SCRIPT_DIR}/lib/dict.TOVA
  ${TOVA_SCRIPT_DIR}/lib/math.TOVA
  ${TOVA_SCRIPT_DIR}/lib/sizefile.TOVA)
set(TOVA_BOOTSTRAP_CPP ${CMAKE_BINARY_DIR}/generated/bootstrap.cpp)

add_custom_command(
  OUTPUT ${TOVA_BOOTSTRAP_CPP}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/generated
  COMMAND embed_scripts ${TOVA_SCRIPT_DIR}/repl.TOVA ${TOVA_SCRIPT_DIR}/bonus.TOVA
          ${TOVA_SCRIPT_DIR}/lib ${TOVA_BOOTSTRAP_CPP}
  DEPENDS embed_scripts ${TOVA_SCRIPT_FILES}
  COMMENT "Embedding the TOVA scripts"
  VERBATIM)

set(TOVA_EMBEDDED_SOURCES ${TOVA_BOOTSTRAP_CPP})

# For targets in other directories (the unit tests) that compile the generated
# source too: they depend on this target so the file exists before they build.
add_custom_target(tova_bootstrap_source DEPENDS ${TOVA_BOOTSTRAP_CPP})
