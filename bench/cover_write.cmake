# The brief run in the suite stores covers in an 8 MB track; the figures come from a run of
# bench_cover_write itself, with the 100 MB one.
set_tests_properties(bench_cover_write_runs PROPERTIES ENVIRONMENT SLEEVO_BENCH_AUDIO_MB=8)
