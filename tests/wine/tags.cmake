# The tag readers in the Windows build: code-page text and file access under wine64.
add_executable(tags_win "${CMAKE_CURRENT_LIST_DIR}/tags_win.cpp")
target_link_libraries(tags_win PRIVATE sleevo_tags sleevo_support ${SLEEVO_SYS_LIBS})
add_test(NAME wine_tag_readers
  COMMAND bash "${WINE_RUN}" $<TARGET_FILE:tags_win> "Z:${CMAKE_CURRENT_BINARY_DIR}/tags_scratch")
set_tests_properties(wine_tag_readers PROPERTIES TIMEOUT 300)
file(MAKE_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}/tags_scratch")
