# bench_tags measures the tag readers side by side with TagLib, which only this benchmark links.
find_package(PkgConfig REQUIRED)
pkg_check_modules(SLEEVO_TAGLIB REQUIRED IMPORTED_TARGET taglib)
target_link_libraries(bench_tags PRIVATE PkgConfig::SLEEVO_TAGLIB)
