# A till that keeps selling while the cloud service is unreachable, inside the
# real window under Xvfb (tests/offline_sales_window_e2e.py): receipts on the
# private CUPS capture queue, every kept sale delivered exactly once.
add_test(NAME offline_sales_window_e2e
  COMMAND python3 ${CMAKE_SOURCE_DIR}/tests/offline_sales_window_e2e.py
          $<TARGET_FILE:dagamora> $<TARGET_FILE:dagamora_cloud> $<TARGET_FILE:cups_capture>)
set_tests_properties(offline_sales_window_e2e PROPERTIES TIMEOUT 400)
