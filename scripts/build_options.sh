# The options of the release tree, build/: sourced by scripts/run.sh, which
# builds the game there, and by scripts/test.sh, which builds and tests the
# same tree, so the game a user starts is the one the tests ran against.
# Line tables only: enough for backtraces and crash reports, and much cheaper
# to compile and link than full debug info.
# Unity batches (one compile for a batch of a target's files): the headers are
# read, and their inline code compiled, once a batch instead of once a file.
# A file that compiles only inside its batch is caught by the per-file pass of
# scripts/check_sources.sh.
release_options=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DZP_DEBUG_INFO=lines
  -DCMAKE_UNITY_BUILD=ON -DCMAKE_UNITY_BUILD_BATCH_SIZE=16)
