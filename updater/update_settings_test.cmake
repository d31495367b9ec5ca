# Runs the configure-time check of the update feed settings on good and bad
# values, each in a cmake of its own (a refusal ends its cmake).
cmake_minimum_required(VERSION 3.25)
set(check "${CMAKE_CURRENT_LIST_DIR}/update_settings.cmake")
string(REPEAT "A" 43 zeros)
set(key "${zeros}=")  # 32 zero bytes
set(feed "https://updates.example/latest.json")
set(failures "")

function(expect outcome feed_url key)
  execute_process(COMMAND "${CMAKE_COMMAND}" "-DFEED_URL=${feed_url}" "-DKEY=${key}" -P "${check}"
                  RESULT_VARIABLE code OUTPUT_QUIET ERROR_VARIABLE error)
  set(case "'${feed_url}' '${key}'")
  if(outcome STREQUAL "ok" AND NOT code EQUAL 0)
    set(failures "${failures}\n  refused: ${case}: ${error}" PARENT_SCOPE)
  elseif(outcome STREQUAL "refused" AND (code EQUAL 0 OR NOT error MATCHES "QUARNEL_UPDATE_"))
    set(failures "${failures}\n  not refused: ${case}: ${error}" PARENT_SCOPE)
  endif()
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
