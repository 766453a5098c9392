# The tag writer in the Windows build: a track open in another program or carrying the read-only
# attribute is refused with "Cannot open file", a growing tag replaces the track through a copy
# that keeps its attributes, and Unicode text survives the rewrite.
add_executable(tagwrite_win "${CMAKE_CURRENT_LIST_DIR}/tagwrite_win.cpp")
target_link_libraries(tagwrite_win PRIVATE sleevo_tags sleevo_support ${SLEEVO_SYS_LIBS})
add_test(NAME wine_tag_writer
  COMMAND bash "${WINE_RUN}" $<TARGET_FILE:tagwrite_win> "Z:${CMAKE_CURRENT_BINARY_DIR}/tagwrite_scratch")
set_tests_properties(wine_tag_writer PROPERTIES TIMEOUT 300)
file(MAKE_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}/tagwrite_scratch")
