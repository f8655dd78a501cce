# quillark_debian_changelog(NEWS OUTPUT): writes the release notes of NEWS
# (the text format appstreamcli reads: "Version X", a "~~~" rule,
# "Released: YYYY-MM-DD", " * item" lines) as a Debian changelog, the file a
# Debian package must carry.

function(_quillark_changelog_entry out version date items)
  execute_process(COMMAND date -u -R -d "${date}" OUTPUT_VARIABLE _when
    OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  set(_entry "${PROJECT_NAME} (${version}) unstable; urgency=medium\n\n")
  foreach(item IN LISTS items)
    string(APPEND _entry "  * ${item}\n")
  endforeach()
  string(APPEND _entry "\n -- ${QUILLARK_MAINTAINER}  ${_when}\n\n")
  set(${out} "${${out}}${_entry}" PARENT_SCOPE)
endfunction()

function(quillark_debian_changelog news output)
  file(STRINGS ${news} _lines)
  set(_text "")
  set(_version "")
  foreach(line IN LISTS _lines)
    if(line MATCHES "^Version (.+)$")
      if(_version)
        _quillark_changelog_entry(_text "${_version}" "${_date}" "${_items}")
      endif()
      set(_version ${CMAKE_MATCH_1})
      set(_date "")
      set(_items "")
    elseif(line MATCHES "^Released: *(.+)$")
      set(_date ${CMAKE_MATCH_1})
    elseif(line MATCHES "^ *\\* +(.+)$")
      list(APPEND _items "${CMAKE_MATCH_1}")
    endif()
  endforeach()
  if(_version)
    _quillark_changelog_entry(_text "${_version}" "${_date}" "${_items}")
  endif()
  file(WRITE ${output} "${_text}")
endfunction()
