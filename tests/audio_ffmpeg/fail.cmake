# Fails with the reason given: cmake -DREASON=... -P fail.cmake
message(FATAL_ERROR "${REASON}")
