# Temporary: embeds scripts/repl.TOVA as it stands.
set(TOVA_BOOTSTRAP_CPP ${CMAKE_BINARY_DIR}/generated/bootstrap.cpp)
file(READ ${CMAKE_SOURCE_DIR}/scripts/repl.TOVA TOVA_REPL_TEXT)
file(WRITE ${TOVA_BOOTSTRAP_CPP} "#include \"main/bootstrap.h\"\nnamespace tova {\nstd::string_view bootstrapText() { return R\"TOVA(${TOVA_REPL_TEXT})TOVA\"; }\n}\n")
set(TOVA_EMBEDDED_SOURCES ${TOVA_BOOTSTRAP_CPP})
