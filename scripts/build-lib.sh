# SPDX-License-Identifier: MIT
# Sourced by the scripts that build: configures a build folder with every
# project option set, so a folder's old cache never decides the build.
# shellcheck shell=bash

build_lib_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

# The project's options with their defaults, as -DNAME=VALUE, read from the
# CMakeLists.txt files: each option(), and each cached choice of words such
# as set(MSC_XORG AUTO CACHE STRING ...).
project_option_defaults() {
  (cd "$build_lib_root" &&
    find . -name CMakeLists.txt -not -path './build*' -not -path './.git/*' -not -path './dist/*' \
      -exec sed -n -e 's/^ *option(\(MSC_[A-Z0-9_]*\) "[^"]*" \(ON\|OFF\)).*/-D\1=\2/p' \
      -e 's/^ *set(\(MSC_[A-Z0-9_]*\) \([A-Z]*\) CACHE STRING .*/-D\1=\2/p' {} + |
    sort -u)
}

# configure_build WHO BUILD_DIR [CMAKE_OPTION...]: cmake for BUILD_DIR with
# each project option at its default unless an option given says otherwise,
# RelWithDebInfo unless told, and the compilers asked for (CC and CXX, or
# -DCMAKE_C_COMPILER and -DCMAKE_CXX_COMPILER; else cc and c++). A folder
# made with other compilers is started afresh: CMake would otherwise drop
# the options given along with its cache.
configure_build() {
  local who=$1 build=$2 option cc=${CC:-cc} cxx=${CXX:-c++} cached_cc cached_cxx
  shift 2
  local given=()
  for option in "$@"; do
    case $option in
      -DCMAKE_C_COMPILER=*) cc=${option#*=} ;;
      -DCMAKE_CXX_COMPILER=*) cxx=${option#*=} ;;
      *) given+=("$option") ;;
    esac
  done
  local cc_path cxx_path
  if ! cc_path=$(command -v "$cc") || ! cxx_path=$(command -v "$cxx"); then
    echo "$who: no compiler $cc or $cxx on PATH; install it or set CC and CXX" >&2
    return 1
  fi
  if [ -f "$build/CMakeCache.txt" ]; then
    cached_cc=$(sed -n 's/^CMAKE_C_COMPILER:[A-Z]*=//p' "$build/CMakeCache.txt")
    cached_cxx=$(sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' "$build/CMakeCache.txt")
    if [ "$cached_cc" != "$cc_path" ] || [ "$cached_cxx" != "$cxx_path" ]; then
      # On stderr: the callers keep cmake's own output off stdout.
      echo "$who: $build was configured for $cached_cxx; configuring it afresh for $cxx_path" >&2
      rm -rf "$build/CMakeCache.txt" "$build/CMakeFiles"
    fi
  fi
  local defaults
  mapfile -t defaults < <(project_option_defaults)
  cmake -S "$build_lib_root" -B "$build" \
    -DCMAKE_C_COMPILER="$cc_path" -DCMAKE_CXX_COMPILER="$cxx_path" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo "${defaults[@]}" "${given[@]}"
}

# build_targets WHO BUILD_DIR BUILD_TYPE "TARGET..." [CMAKE_OPTION...]: for
# the scripts that build a few targets of their own: installs what is
# missing, configures BUILD_DIR with BUILD_TYPE, warnings as errors and no
# test suite, plus the options given (every other option at its default),
# and builds TARGETS with JOBS jobs (default: all cores).
build_targets() {
  local who=$1 build=$2 type=$3 targets=$4
  shift 4
  "$build_lib_root/scripts/install-deps.sh"
  echo "$who: building $targets ($type) in $build"
  configure_build "$who" "$build" -DCMAKE_BUILD_TYPE="$type" -DMSC_BUILD_TESTS=OFF \
    -DMSC_WERROR=ON "$@" >/dev/null
  # shellcheck disable=SC2086 # one word per target
  cmake --build "$build" -j"${JOBS:-$(nproc)}" --target $targets
}
