# -DRUVO_SANITIZE=ON builds everything, tests included, with AddressSanitizer and
# UndefinedBehaviorSanitizer (scripts/sanitize). Undefined behaviour stops the process, so a
# finding fails its test instead of scrolling past in the output.
option(RUVO_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
if(RUVO_SANITIZE)
  # g++ 12 takes a function pointer compared with nullptr for no constant expression while any of
  # the three null checks is on, which breaks static_asserts over tables of readers; a null
  # dereference still stops the process as a fault that AddressSanitizer reports.
  add_compile_options(-fsanitize=address,undefined -fno-sanitize=null,nonnull-attribute,returns-nonnull-attribute
      -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()
