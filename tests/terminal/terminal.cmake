# The REPL in a real terminal: a tmux pane typed into and read back. Skipped,
# with the reason, where tmux is missing or tova has no line editing.
add_test(NAME terminal.LineEditing
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/terminal_test.sh $<TARGET_FILE:tova> ${TOVA_HAVE_READLINE})
set_tests_properties(terminal.LineEditing PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 300)
# What the prompt says at a terminal: values, hints for slips, help NAME.
add_test(NAME terminal.Prompt
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/prompt_test.sh $<TARGET_FILE:tova> ${TOVA_HAVE_READLINE})
set_tests_properties(terminal.Prompt PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 300)

add_test(NAME terminal.SessionKeys
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/keys_test.sh $<TARGET_FILE:tova> ${TOVA_HAVE_READLINE})
set_tests_properties(terminal.SessionKeys PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 300)
# A recursion without end at the prompt: the session goes on and gives the memory back.
add_test(NAME terminal.Recursion
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/recursion_test.sh $<TARGET_FILE:tova> ${TOVA_HAVE_READLINE} ${TOVA_SANITIZE})
set_tests_properties(terminal.Recursion PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 900)
