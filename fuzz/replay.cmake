# Every fuzzer's seeds replayed once through its entry in an ordinary build (no libFuzzer, no
# sanitizer): the 32-bit build uses it to run the parsers of outside input with a 32-bit size_t.
file(GLOB fuzzers CONFIGURE_DEPENDS "${CMAKE_CURRENT_LIST_DIR}/*_fuzz.cpp")
foreach(src IN LISTS fuzzers)
  get_filename_component(name "${src}" NAME_WE)
  add_executable(replay_${name} ${src} "${CMAKE_CURRENT_LIST_DIR}/replay_main.cpp")
  target_link_libraries(replay_${name} PRIVATE ${SLEEVO_ALL_LIBS})
  target_compile_definitions(replay_${name} PRIVATE SLEEVO_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  add_test(NAME replay_${name} COMMAND replay_${name} "${CMAKE_CURRENT_LIST_DIR}/corpus/${name}")
  set_tests_properties(replay_${name} PROPERTIES TIMEOUT 600)
endforeach()
