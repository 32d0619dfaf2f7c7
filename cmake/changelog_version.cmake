# SPDX-License-Identifier: MIT
# The project's one version: the upstream part of debian/changelog's newest
# entry, so that a dch, a binNMU or a stable update needs no second edit.
# Included by CMakeLists.txt; run as a script it prints the version of
# -DCHANGELOG=FILE (tests/package/changelog_version_test.py uses that).

# Sets out_var to the upstream version of the newest entry of changelog, or
# stops the configure with what is wrong and what to do.
function(msc_changelog_version changelog out_var)
  file(STRINGS "${changelog}" first LIMIT_COUNT 1)
  if(NOT first MATCHES "^mscmouse \\(([^) ]+)\\) ")
    message(FATAL_ERROR "${changelog}: expected its first line to read "
        "'mscmouse (VERSION) DISTRIBUTION; urgency=...', found '${first}'")
  endif()
  set(debian "${CMAKE_MATCH_1}")
  # No epoch, and no Debian revision after the last '-' (none in a native
  # package).
  string(REGEX REPLACE "^[0-9]+:" "" version "${debian}")
  string(REGEX REPLACE "-[^-]*$" "" version "${version}")
  # What a rebuild or an update of the same upstream version appends: a
  # binNMU, a stable or security update, a backport, in any combination.
  set(previous "")
  while(NOT version STREQUAL previous)
    set(previous "${version}")
    string(REGEX REPLACE "(\\+b[0-9]+|[+~]deb[0-9]+u[0-9]+|~bpo[0-9]+\\+[0-9]+)$" ""
        version "${version}")
  endwhile()
  if(NOT version MATCHES "^[0-9]+\\.[0-9]+\\.[0-9]+$")
    message(FATAL_ERROR "${changelog}: the newest entry's version ${debian} has no "
        "upstream part of the form MAJOR.MINOR.PATCH (found '${version}'): "
        "give the entry such a version, e.g. dch -v 0.2.0")
  endif()
  set(${out_var} "${version}" PARENT_SCOPE)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  msc_changelog_version("${CHANGELOG}" version)
  message("${version}")
endif()
