# Runs a libFuzzer target for a bounded number of inputs: the seed corpus is read, new inputs go
# to a fresh work folder in the build tree, never into the sources.
# -D FUZZER=<binary> -D SEEDS=<folder> -D WORK=<folder> -D RUNS=<n>
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
execute_process(
    COMMAND ${FUZZER} -runs=${RUNS} -seed=1 -max_len=2048 -print_final_stats=1 ${WORK} ${SEEDS}
    RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "the fuzz target failed (status ${result})")
endif()
