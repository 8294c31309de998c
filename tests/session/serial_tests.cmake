# Read by ctest after the cases are listed. How far a transfer runs past its cap
# before the client stops it depends on how soon the event loop gets to it, so
# this case runs alone, not beside a machine full of other tests.
set_tests_properties(ApiServiceTest.AnswersAreCutOffAtTheCapOfTheirKind PROPERTIES RUN_SERIAL TRUE)
