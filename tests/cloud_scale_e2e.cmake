# The cloud service scaled out: two instances over one private PostgreSQL
# behind nginx, sold into concurrently (tests/cloud_scale_e2e.py).
add_test(NAME cloud_scale_e2e
  COMMAND python3 ${CMAKE_SOURCE_DIR}/tests/cloud_scale_e2e.py $<TARGET_FILE:dagamora_cloud>)
set_tests_properties(cloud_scale_e2e PROPERTIES TIMEOUT 180)
