#!/usr/bin/env bash
# Installs what building and testing Kesto needs on a fresh Debian machine (cmake, g++, make,
# GoogleTest, CLI11 for kesto's command line, clang++ for the CI build and fuzz/run, the
# man-page and packaging tools, lintian), via apt-get, only when missing. Safe to run again.
set -euo pipefail
need=()
command -v cmake >/dev/null 2>&1 || need+=(cmake)
command -v g++ >/dev/null 2>&1 || need+=(g++)
command -v make >/dev/null 2>&1 || need+=(make)
command -v clang++ >/dev/null 2>&1 || need+=(clang)
[ -f /usr/include/gtest/gtest.h ] || need+=(libgtest-dev)
[ -f /usr/include/CLI/CLI.hpp ] || need+=(libcli11-dev)
# Man pages (scdoc renders them, mandoc lints them) and the Debian package (cpack's DEB
# generator asks dpkg-shlibdeps and file for the dependencies; lintian checks the package).
command -v scdoc >/dev/null 2>&1 || need+=(scdoc)
command -v mandoc >/dev/null 2>&1 || need+=(mandoc)
command -v dpkg-shlibdeps >/dev/null 2>&1 || need+=(dpkg-dev)
command -v file >/dev/null 2>&1 || need+=(file)
command -v lintian >/dev/null 2>&1 || need+=(lintian)
if [ ${#need[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO=sudo
  $SUDO apt-get update -q
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q "${need[@]}"
fi
