# The album match's recall and precision through the tool, briefly (every 10th case of the
# tables); the whole tables: /usr/bin/python3 bench/match_table.py build/native/sleevo
add_test(NAME bench_match_table_runs
  COMMAND /usr/bin/python3 "${CMAKE_SOURCE_DIR}/bench/match_table.py" --every 10 "$<TARGET_FILE:sleevo>")
set_tests_properties(bench_match_table_runs PROPERTIES LABELS bench TIMEOUT 300)
