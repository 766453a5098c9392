# The cover editor's Win32 windows: opened from the cover window on a generated cover, cropped by
# mouse messages, turned, saved; the file and the cover window are checked afterwards.
add_executable(wine_editor_peers editor_peers.cpp)
target_link_libraries(wine_editor_peers PRIVATE ${SLEEVO_ALL_LIBS} ${SLEEVO_SYS_LIBS})
add_test(NAME wine_editor_peers
  COMMAND env WINEPREFIX=${CMAKE_BINARY_DIR}/wineprefix-editor-peers bash "${WINE_RUN}" $<TARGET_FILE:wine_editor_peers>)
set_tests_properties(wine_editor_peers PROPERTIES TIMEOUT 300)
