# The patcher's outside input: PE files as it opens, lists, scans and walks
# them, and patch scripts run on a small image.
evo_fuzz_target(fuzz_evo1_open fuzz_evo1_open.cpp evo1_logic)
evo_fuzz_target(fuzz_evo1_script fuzz_evo1_script.cpp evo1_logic)
