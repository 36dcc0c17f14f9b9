# The cashier's screen inside the real window under Xvfb (tests/pos_window_e2e.py):
# its page on the cloud service's demo store, receipts, the drawer and the shift
# slips captured by the private CUPS scheduler of cups_capture
# (tests/page_print_e2e.cmake).
add_test(NAME pos_window_e2e
  COMMAND python3 ${CMAKE_SOURCE_DIR}/tests/pos_window_e2e.py
          $<TARGET_FILE:dagamora> $<TARGET_FILE:dagamora_cloud> $<TARGET_FILE:cups_capture>)
set_tests_properties(pos_window_e2e PROPERTIES TIMEOUT 280)
