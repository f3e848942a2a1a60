# The fuzz build: every project library is compiled with libFuzzer's coverage hooks and runs
# under AddressSanitizer + UndefinedBehaviorSanitizer, so the fuzzers see (and guard) the edges
# of the real parsers, not of a copy. Included before the libraries are declared.
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  message(FATAL_ERROR "WXP_BUILD_FUZZ needs clang as the C++ compiler (CXX=clang++): "
                      "libFuzzer is part of clang's runtime")
endif()
if(WXP_SANITIZE)
  message(FATAL_ERROR "WXP_BUILD_FUZZ brings its own sanitizers; leave WXP_SANITIZE empty")
endif()
# Line tables are all a finding's stack needs; full debug information only lengthens the build.
add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
                    -fno-omit-frame-pointer -gline-tables-only -Wno-unknown-warning-option)
add_link_options(-fsanitize=address,undefined)
