# WXP_SANITIZE builds exist to run the tests: they are compiled at -O1 (what the sanitizers'
# own documentation advises) with line tables only, enough for every report's stack to name
# file and line. Full debug information at -O2 made them take about 2.5 times as long to
# compile. WXP_SANITIZE_CODEGEN="" keeps the build type's own flags (e.g. for a debugger).
set(WXP_SANITIZE_CODEGEN "-O1;-g1" CACHE STRING
    "Optimisation and debug-information flags of a sanitizer build")
if(WXP_SANITIZE)
  add_compile_options(${WXP_SANITIZE_CODEGEN})
endif()
if(WXP_SANITIZE STREQUAL "address")
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
elseif(WXP_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
elseif(WXP_SANITIZE)
  message(FATAL_ERROR "WXP_SANITIZE must be empty, address or thread")
endif()
