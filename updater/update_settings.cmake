# The configure-time check of the update feed settings: both set or both
# empty, and the key in the form of a 32-byte Ed25519 public key in
# standard base64 (44 characters, the last "="). Whether the key is a point
# of the curve only the program can tell; it then runs without updates.
# Run alone (cmake -DFEED_URL=.. -DKEY=.. -P this file) it checks the two
# values given.
if(CMAKE_SCRIPT_MODE_FILE)
  cmake_minimum_required(VERSION 3.25)
endif()

function(quarnel_check_update_settings feed_url key)
  string(STRIP "${key}" key)
  if("${feed_url}" STREQUAL "" AND "${key}" STREQUAL "")
    return()
  endif()
  if("${feed_url}" STREQUAL "" OR "${key}" STREQUAL "")
    message(FATAL_ERROR "QUARNEL_UPDATE_FEED_URL and QUARNEL_UPDATE_KEY go together: set both or neither")
  endif()
  string(REPEAT "[A-Za-z0-9+/]" 42 body)
  if(NOT "${key}" MATCHES "^${body}[AEIMQUYcgkosw048]=$")
    message(FATAL_ERROR "QUARNEL_UPDATE_KEY must be a 32-byte Ed25519 public key in standard base64 "
                        "(44 characters ending in '='), not '${key}'")
  endif()
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  quarnel_check_update_settings("${FEED_URL}" "${KEY}")
endif()
