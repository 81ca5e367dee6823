#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing need.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config clang clang-format
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev libqt6svg6 qt6-qpa-plugins qt6-translations-l10n
  qt6-pdf-dev qt6-image-formats-plugins libxcb1-dev
  pxlib-dev libsqlite3-dev unixodbc-dev unixodbc tdsodbc libsqliteodbc libfuse3-dev
  xvfb xauth x11-utils xdotool imagemagick fonts-dejavu-core
  python3 freetds-bin strace
  desktop-file-utils appstream man-db dpkg-dev file lintian
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# The SQL Server driver's default ODBC driver is "FreeTDS"; tdsodbc registers
# it unless its debconf question was answered no.
freetds_registered() { odbcinst -q -d -n FreeTDS >/dev/null 2>&1; }
[ ${#missing[@]} -eq 0 ] && freetds_registered && exit 0

sudo=""
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || { echo "install-deps: root or sudo is needed to install: ${missing[*]}" >&2; exit 1; }
  sudo=sudo
fi
if [ ${#missing[@]} -gt 0 ]; then
  echo "install-deps: installing ${missing[*]}"
  $sudo apt-get update || { echo "install-deps: apt-get update failed" >&2; exit 1; }
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y "${missing[@]}" \
    || { echo "install-deps: apt-get install failed" >&2; exit 1; }
fi
if ! freetds_registered; then
  echo "install-deps: registering the FreeTDS ODBC driver"
  $sudo odbcinst -i -d -f /usr/share/tdsodbc/odbcinst.ini \
    || { echo "install-deps: odbcinst failed" >&2; exit 1; }
fi
