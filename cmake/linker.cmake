# Link with mold when Debian's mold is installed: the test executables carry debug line tables
# of every library, and mold links them several times faster than the default linker.
find_program(RUVO_MOLD mold)
if(RUVO_MOLD)
  add_link_options(-fuse-ld=mold)
endif()
