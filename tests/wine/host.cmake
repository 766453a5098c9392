# The stand-in host, driven through script/host with a probe plug-in in place of gen_sleevo.dll.
add_library(host_probe SHARED host_probe.cpp)
set_target_properties(host_probe PROPERTIES PREFIX "")
target_include_directories(host_probe PRIVATE "${CMAKE_SOURCE_DIR}/src")
target_link_libraries(host_probe PRIVATE gdi32 user32)

foreach(scenario serves_plugin options_and_failures)
  add_test(NAME standin_host_${scenario}
    COMMAND bash "${CMAKE_CURRENT_SOURCE_DIR}/host_test.sh" ${scenario} "${CMAKE_SOURCE_DIR}/script/host"
            "${CMAKE_BINARY_DIR}" $<TARGET_FILE:host_probe> "${CMAKE_CURRENT_BINARY_DIR}/host_${scenario}")
  set_tests_properties(standin_host_${scenario} PROPERTIES TIMEOUT 300
    ENVIRONMENT "WINEPREFIX=${CMAKE_CURRENT_BINARY_DIR}/wineprefix-host-${scenario}")
endforeach()
