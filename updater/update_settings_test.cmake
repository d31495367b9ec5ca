# Runs the configure-time check of the update feed settings on good and bad
# values, each in a cmake of its own (a refusal ends its cmake).
cmake_minimum_required(VERSION 3.25)
set(check "${CMAKE_CURRENT_LIST_DIR}/update_settings.cmake")
string(REPEAT "A" 43 zeros)
set(key "${zeros}=")  # 32 zero bytes
set(feed "https://updates.example/latest.json")
set(failures "")

include("${CMAKE_CURRENT_LIST_DIR}/../cmake/setting_check_cases.cmake")
function(expect outcome feed_url key)
  expect_setting_check("${outcome}" "QUARNEL_UPDATE_" "${check}" "FEED_URL=${feed_url}" "KEY=${key}")
  set(failures "${failures}" PARENT_SCOPE)
endfunction()

expect(ok "" "")
expect(ok "${feed}" "${key}")
expect(ok "${feed}" "11qYAYKxCrfVS/7TyWQHOg7hcvPapiMlrwIaaPcHURo=")
expect(refused "${feed}" "")
expect(refused "" "${key}")
expect(refused "${feed}" "${zeros}")
expect(refused "${feed}" "${zeros}==")
expect(refused "${feed}" "${zeros}B=")
expect(refused "${feed}" "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAB=")
expect(refused "${feed}" "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA-A=")

if(failures)
  message(FATAL_ERROR "update settings checks:${failures}")
endif()
