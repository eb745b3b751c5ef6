#!/usr/bin/env bash
# Installs what building, testing and packaging hovi needs on Debian or Ubuntu,
# and only what is missing. Generates the German locale the locale tests use;
# the time zone data let a test show that date corrections never use local time
# (and geotagging tests take named zones from it); exiftool reads the tests'
# geotagged photos back, independently of exiv2.
set -euo pipefail

packages=(cmake g++ make ninja-build ccache libgtest-dev libgmock-dev libbenchmark-dev qt6-base-dev libgl-dev
          libcli11-dev nlohmann-json3-dev libssl-dev libexiv2-dev libxml2-dev libimage-exiftool-perl
          libsdbus-c++-dev libsystemd-dev pkg-config dbus python3-dbusmock python3-dbus
          libxml2-utils locales tzdata clang libclang-rt-dev xvfb xauth
          desktop-file-utils appstream man-db dpkg-dev file lintian
          libcpp-httplib-dev libcurl4-openssl-dev libexpat1-dev libjs-leaflet chromium)
sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" </dev/null
fi

if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
  "${sudo_cmd[@]}" sed -i 's/^# *\(de_DE.UTF-8 UTF-8\)/\1/' /etc/locale.gen
  grep -q '^de_DE.UTF-8 UTF-8' /etc/locale.gen || echo 'de_DE.UTF-8 UTF-8' | "${sudo_cmd[@]}" tee -a /etc/locale.gen >/dev/null
  "${sudo_cmd[@]}" locale-gen >/dev/null
fi
