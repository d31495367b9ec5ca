# The configure-time check of the pinned managed browser archive's figures:
# a size of decimal digits above 0 that fits 64 bits, an MD5 of 32 and a
# SHA-256 of 64 hexadecimal digits; an empty value leaves its figure
# unknown. A wrong form would otherwise only show when a user's download
# failed its check. Run alone (cmake -DSIZE=.. -DMD5=.. -DSHA256=.. -P this
# file) it checks the three values given.
if(CMAKE_SCRIPT_MODE_FILE)
  cmake_minimum_required(VERSION 3.25)
endif()

function(quarnel_check_pinned_browser size md5 sha256)
  if(NOT "${size}" STREQUAL "")
    string(LENGTH "${size}" digits)
    if(NOT "${size}" MATCHES "^[0-9]+$" OR "${size}" MATCHES "^0+$" OR digits GREATER 20
       OR (digits EQUAL 20 AND "${size}" STRGREATER "18446744073709551615"))
      message(FATAL_ERROR "QUARNEL_CHROMIUM_SIZE must be a whole number of bytes above 0, not '${size}'")
    endif()
  endif()
  string(REPEAT "[0-9a-fA-F]" 32 hex32)
  if(NOT "${md5}" STREQUAL "" AND NOT "${md5}" MATCHES "^${hex32}$")
    message(FATAL_ERROR "QUARNEL_CHROMIUM_MD5 must be 32 hexadecimal digits, not '${md5}'")
  endif()
  string(REPEAT "[0-9a-fA-F]" 64 hex64)
  if(NOT "${sha256}" STREQUAL "" AND NOT "${sha256}" MATCHES "^${hex64}$")
    message(FATAL_ERROR "QUARNEL_CHROMIUM_SHA256 must be 64 hexadecimal digits, not '${sha256}'")
  endif()
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  quarnel_check_pinned_browser("${SIZE}" "${MD5}" "${SHA256}")
endif()
