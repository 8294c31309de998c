# Read by ctest after the suites are listed. How far a transfer runs past its
# cap before the client stops it depends on how soon the event loop gets to it,
# so the suite of that case runs alone, not beside a machine full of other tests.
set_tests_properties(session_api_tests.ApiServiceTest PROPERTIES RUN_SERIAL TRUE)
