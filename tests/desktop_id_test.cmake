# The desktop id made from the maker's web address: cmake -P tests/desktop_id_test.cmake
include(${CMAKE_CURRENT_LIST_DIR}/../cmake/DesktopId.cmake)

# Web address, then the id it gives.
set(cases
  "https://www.brontel.example/" "example.brontel.zarnoutil"
  "https://brontel.example" "example.brontel.zarnoutil"
  "HTTP://WWW.Brontel.Example:8080/zarno?x=1&y=2#top" "example.brontel.zarnoutil"
  "https://user@downloads.maker-labs.co.uk/" "uk.co.maker-labs.downloads.zarnoutil"
  "https://www.example.com./" "com.example.zarnoutil"
  "https://wwwx.example/" "example.wwwx.zarnoutil"
)
set(failures 0)
while(cases)
  list(POP_FRONT cases url expected)
  zarno_desktop_id(id "${url}" zarnoutil)
  if(NOT id STREQUAL expected)
    message(SEND_ERROR "${url}: got \"${id}\", expected \"${expected}\"")
    math(EXPR failures "${failures} + 1")
  endif()
endwhile()

# Addresses that name no usable host stop the configuration.
foreach(url "brontel.example" "https:///path" "https://[2001:db8::1]/" "https://bröntel.example/")
  file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/desktop_id_case.cmake
    "include(${CMAKE_CURRENT_LIST_DIR}/../cmake/DesktopId.cmake)\nzarno_desktop_id(id \"${url}\" zarnoutil)\n")
  execute_process(COMMAND ${CMAKE_COMMAND} -P ${CMAKE_CURRENT_BINARY_DIR}/desktop_id_case.cmake
    RESULT_VARIABLE rc OUTPUT_QUIET ERROR_QUIET)
  if(rc EQUAL 0)
    message(SEND_ERROR "${url}: made an id instead of stopping")
    math(EXPR failures "${failures} + 1")
  endif()
endforeach()
file(REMOVE ${CMAKE_CURRENT_BINARY_DIR}/desktop_id_case.cmake)

if(failures)
  message(FATAL_ERROR "${failures} case(s) failed")
endif()
message(STATUS "desktop id: all cases passed")
