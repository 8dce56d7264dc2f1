# Third-party libraries, all from Debian's packages (see scripts/install-deps).
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(fmt REQUIRED)
find_package(nlohmann_json 3.11 REQUIRED)
find_package(Boost 1.81 REQUIRED)
find_package(CURL REQUIRED)
find_package(OpenSSL 3 REQUIRED)
find_package(ZLIB REQUIRED)
find_package(BZip2 REQUIRED)
find_package(LibLZMA REQUIRED)
find_package(ICU REQUIRED COMPONENTS uc)
pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET libsodium)
pkg_check_modules(ZSTD REQUIRED IMPORTED_TARGET libzstd)
pkg_check_modules(BROTLI REQUIRED IMPORTED_TARGET libbrotlidec libbrotlienc)
# Image decoders of the desktop library (icons, accent colours).
pkg_check_modules(PNG REQUIRED IMPORTED_TARGET libpng)
pkg_check_modules(JPEG REQUIRED IMPORTED_TARGET libjpeg)
pkg_check_modules(WEBP REQUIRED IMPORTED_TARGET libwebp libwebpdemux)
pkg_check_modules(GIF REQUIRED IMPORTED_TARGET libgif)
# The window shell's desktop backend; only src/shell's own sources include these headers.
pkg_check_modules(GTK3 REQUIRED IMPORTED_TARGET gtk+-3.0)
pkg_check_modules(WEBKIT2GTK REQUIRED IMPORTED_TARGET webkit2gtk-4.1)
if(RUVO_BUILD_TESTS)
  find_package(GTest REQUIRED)
  # An independent decoder for what the desktop library writes.
  pkg_check_modules(GDK_PIXBUF REQUIRED IMPORTED_TARGET gdk-pixbuf-2.0)
endif()
if(RUVO_BUILD_BENCH)
  find_package(benchmark REQUIRED)
endif()

# The GLib family's pkg-config flags carry -pthread, whose only effect when compiling is to
# define _REENTRANT; that would make the shared precompiled headers unusable for the files that
# use them. Threads are linked through Threads::Threads.
foreach(glib_user PkgConfig::GTK3 PkgConfig::WEBKIT2GTK PkgConfig::GDK_PIXBUF)
  if(TARGET ${glib_user})
    get_target_property(glib_options ${glib_user} INTERFACE_COMPILE_OPTIONS)
    if(glib_options)
      list(REMOVE_ITEM glib_options -pthread)
      set_target_properties(${glib_user} PROPERTIES INTERFACE_COMPILE_OPTIONS "${glib_options}")
    endif()
  endif()
endforeach()
