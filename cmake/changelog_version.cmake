# SPDX-License-Identifier: MIT
# The project's one version and date: the upstream part of debian/changelog's
# newest entry and the day it was signed, so that a dch, a binNMU or a stable
# update needs no second edit. Included by CMakeLists.txt; run as a script it
# prints, for -DCHANGELOG=FILE, the version (-DPART=numbers: its numeric
# MAJOR.MINOR.PATCH; -DPART=date: the entry's date as YYYY-MM-DD).
# tests/package/changelog_version_test.py and scripts/ci-packages.sh use that.

# Sets out_var to the upstream version of the newest entry of changelog, as
# written there (a pre-release 0.2.0~rc1 or a snapshot 0.2.0+git20270102.7e62dd9
# included), and numbers_var to its leading MAJOR.MINOR.PATCH, the part that
# CMake and the library's SONAME can express; or stops the configure with
# what is wrong and what to do.
function(msc_changelog_version changelog out_var numbers_var)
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
  # After the numbers, what Debian writes for a release to come (~rc1,
  # ~beta2, ~git20270102.7e62dd9) or a snapshot after one (+git...).
  if(NOT version MATCHES "^([0-9]+\\.[0-9]+\\.[0-9]+)([~+][A-Za-z0-9][A-Za-z0-9.~+]*)?$")
    message(FATAL_ERROR "${changelog}: the newest entry's version ${debian} has no "
        "upstream part of the form MAJOR.MINOR.PATCH, optionally followed by ~ or + and "
        "a suffix such as ~rc1 or +git20270102.abc1234 (found '${version}'): "
        "give the entry such a version, e.g. dch -v 0.2.0")
  endif()
  set(${numbers_var} "${CMAKE_MATCH_1}" PARENT_SCOPE)
  set(${out_var} "${version}" PARENT_SCOPE)
endfunction()

# Sets out_var to the date of changelog's newest entry, YYYY-MM-DD, from its
# signature line (" -- Name <address>  Thu, 31 Dec 2026 09:00:00 +0000"):
# the date the man pages carry.
function(msc_changelog_date changelog out_var)
  file(STRINGS "${changelog}" signatures REGEX "^ -- ")
  list(GET signatures 0 signature)
  set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
  if(NOT signature MATCHES ">  [A-Z][a-z][a-z], +([0-9]+) ([A-Z][a-z][a-z]) ([0-9][0-9][0-9][0-9]) ")
    message(FATAL_ERROR "${changelog}: the newest entry's signature line '${signature}' has "
        "no date of the form 'Thu, 31 Dec 2026 09:00:00 +0000' (as date -R writes it)")
  endif()
  set(year "${CMAKE_MATCH_3}")
  list(FIND months "${CMAKE_MATCH_2}" month)
  if(month LESS 0)
    message(FATAL_ERROR "${changelog}: the newest entry's date names no month: '${signature}'")
  endif()
  math(EXPR month "${month} + 1")
  if(month LESS 10)
    set(month "0${month}")
  endif()
  math(EXPR day "${CMAKE_MATCH_1} + 0")  # "05" and "5" alike
  if(day LESS 10)
    set(day "0${day}")
  endif()
  set(${out_var} "${year}-${month}-${day}" PARENT_SCOPE)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  cmake_policy(VERSION 3.21)  # the project's own, as when included
  if(PART STREQUAL "date")
    msc_changelog_date("${CHANGELOG}" date)
    message("${date}")
  else()
    msc_changelog_version("${CHANGELOG}" version numbers)
    if(PART STREQUAL "numbers")
      message("${numbers}")
    else()
      message("${version}")
    endif()
  endif()
endif()
