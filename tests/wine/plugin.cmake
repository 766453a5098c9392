# The plug-in inside the stand-in host under wine64 (script/host takes the default picture from
# plugins/sleevo/ of this build, where the top-level project draws it).

if(EXISTS "${CMAKE_SOURCE_DIR}/tools/standin-host/CMakeLists.txt" AND EXISTS "${CMAKE_SOURCE_DIR}/script/host")
  foreach(scenario dock show-cover settings fifth-source new-source attach edit later-subclass wrong-track)
    add_test(NAME wine_plugin_${scenario}
      COMMAND bash "${CMAKE_CURRENT_SOURCE_DIR}/plugin_host_test.sh" ${scenario} "${CMAKE_BINARY_DIR}" "${CMAKE_SOURCE_DIR}")
    set_tests_properties(wine_plugin_${scenario} PROPERTIES TIMEOUT 300)
  endforeach()
  # The plug-in following a playlist of the generated sample library, covers served on 127.0.0.1.
  foreach(scenario tracks options-close quit-download formats announce hostile tag-changed)
    add_test(NAME wine_library_${scenario}
      COMMAND bash "${CMAKE_CURRENT_SOURCE_DIR}/library_host_test.sh" ${scenario} "${CMAKE_BINARY_DIR}" "${CMAKE_SOURCE_DIR}")
    set_tests_properties(wine_library_${scenario} PROPERTIES TIMEOUT 300)
  endforeach()
  # Track names the ANSI code page cannot hold, from a host that hands out wide paths and one
  # that does not.
  foreach(version 5066 2950)
    add_test(NAME wine_wide_path_${version}
      COMMAND bash "${CMAKE_CURRENT_SOURCE_DIR}/wide_path_test.sh" ${version} "${CMAKE_BINARY_DIR}" "${CMAKE_SOURCE_DIR}")
    set_tests_properties(wine_wide_path_${version} PROPERTIES TIMEOUT 300)
  endforeach()
  # script/demo from start to end, and its teardown after failures on purpose.
  if(EXISTS "${CMAKE_SOURCE_DIR}/script/demo")
    foreach(scenario run teardown)
      add_test(NAME wine_demo_${scenario}
        COMMAND bash "${CMAKE_CURRENT_SOURCE_DIR}/demo_test.sh" ${scenario} "${CMAKE_BINARY_DIR}" "${CMAKE_SOURCE_DIR}")
      set_tests_properties(wine_demo_${scenario} PROPERTIES TIMEOUT 300)
    endforeach()
  endif()
endif()

# The Win32 toolkit itself, in a program of its own.
add_executable(wine_plugin_peers plugin_peers.cpp)
target_link_libraries(wine_plugin_peers PRIVATE ${SLEEVO_ALL_LIBS} ${SLEEVO_SYS_LIBS})
add_test(NAME wine_plugin_peers
  COMMAND env WINEPREFIX=${CMAKE_BINARY_DIR}/wineprefix-plugin-peers bash "${WINE_RUN}" $<TARGET_FILE:wine_plugin_peers>)
set_tests_properties(wine_plugin_peers PROPERTIES TIMEOUT 300)
