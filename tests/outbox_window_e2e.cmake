# The sales outbox inside the real window under Xvfb, delivering to the real
# cloud service (tests/outbox_window_e2e.py).
add_test(NAME outbox_window_e2e
  COMMAND python3 ${CMAKE_SOURCE_DIR}/tests/outbox_window_e2e.py
          $<TARGET_FILE:dagamora> $<TARGET_FILE:dagamora_cloud>)
set_tests_properties(outbox_window_e2e PROPERTIES TIMEOUT 280)
