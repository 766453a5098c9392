# The grabbers through the WinInet transport, end to end against the loopback fixture server.
add_executable(grabbers_wininet "${CMAKE_CURRENT_LIST_DIR}/grabbers_wininet.cpp")
target_link_libraries(grabbers_wininet PRIVATE sleevo_grabbers sleevo_support ${SLEEVO_SYS_LIBS} crypt32)
add_test(NAME wine_grabbers_through_wininet
  COMMAND bash "${CMAKE_CURRENT_LIST_DIR}/grabbers_wine.sh" "${WINE_RUN}" $<TARGET_FILE:grabbers_wininet>
          "${CMAKE_SOURCE_DIR}/tests/grabbers/pages")
set_tests_properties(wine_grabbers_through_wininet PROPERTIES TIMEOUT 300)

# Sets a prefix's proxy and trusted test authority for the plug-in's run in the stand-in host.
add_executable(internet_settings "${CMAKE_CURRENT_LIST_DIR}/internet_settings.cpp")
target_link_libraries(internet_settings PRIVATE sleevo_support ${SLEEVO_SYS_LIBS} crypt32)
