# zarno_desktop_id(<out-var> <url> <program>)
# The program's desktop id, made from the maker's web address: the host without a leading
# "www.", its labels in reverse order, in lower case, then the program's name
# ("https://www.brontel.example/" and "zarnoutil" give "example.brontel.zarnoutil"). It names
# the desktop entry, its icon, the AppStream component and the application's desktop file name.
function(zarno_desktop_id out url program)
  if(NOT url MATCHES "^[A-Za-z][A-Za-z0-9+.-]*://([^/?#@]*@)?([^/?#:]+)")
    message(FATAL_ERROR "No host name in the web address \"${url}\"")
  endif()
  string(TOLOWER "${CMAKE_MATCH_2}" host)
  string(REGEX REPLACE "^www\\." "" host "${host}")
  string(REGEX REPLACE "\\.$" "" host "${host}")
  # Each label ends up as one part of a reverse-domain id: letters, digits and hyphens only.
  if(NOT host MATCHES "^[a-z0-9-]+(\\.[a-z0-9-]+)*$")
    message(FATAL_ERROR "The host \"${host}\" of \"${url}\" cannot make a desktop id")
  endif()
  string(REPLACE "." ";" labels "${host}")
  list(REVERSE labels)
  list(APPEND labels "${program}")
  list(JOIN labels "." id)
  set(${out} "${id}" PARENT_SCOPE)
endfunction()
