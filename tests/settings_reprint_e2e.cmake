# The settings screen inside the real window under Xvfb, against the cloud
# service's demo store, then a reprint from the reports centre in Debian's
# Chromium through the program's print bridge (tests/settings_reprint_e2e.py,
# frontend/e2e/host/reports-reprint.test.ts); the printouts are captured by
# the private CUPS scheduler of cups_capture (tests/page_print_e2e.cmake).
add_test(NAME settings_reprint_e2e
  COMMAND python3 ${CMAKE_SOURCE_DIR}/tests/settings_reprint_e2e.py
          $<TARGET_FILE:dagamora> $<TARGET_FILE:dagamora_cloud> $<TARGET_FILE:cups_capture>)
set_tests_properties(settings_reprint_e2e PROPERTIES TIMEOUT 240)
