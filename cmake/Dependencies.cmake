find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(CURL REQUIRED)
find_package(OpenSSL REQUIRED)
find_package(SQLite3 REQUIRED)
find_package(nlohmann_json 3.10 REQUIRED)
# Debian's cpp-httplib is a compiled library without a CMake package; the pkg-config target
# also carries CPPHTTPLIB_OPENSSL_SUPPORT, which every includer of httplib.h must see.
pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
pkg_check_modules(QRENCODE REQUIRED IMPORTED_TARGET libqrencode)
if(WXP_BUILD_GUI)
  find_package(Qt6 REQUIRED COMPONENTS Widgets Charts Concurrent)
endif()
# stb_image_write: PNG/JPEG encoding for the simulated service's QR codes and avatars.
pkg_check_modules(STB REQUIRED IMPORTED_TARGET stb)
