#!/usr/bin/env bash
# Fetches Debian's proftpd and pure-ftpd and unpacks them, with the libraries they
# need that a test machine lacks, into the folder given, for tests/support's
# StockFtpServer (benchmarks and manual runs). Their packages conflict with
# vsftpd's, so nothing is installed: the programs run from that folder.
# Running it again on a complete folder does nothing.
#
#   bash tools/stock_ftp_servers.sh FOLDER
set -euo pipefail

if [ $# -ne 1 ]; then
  echo "usage: $0 FOLDER" >&2
  exit 2
fi
folder=$(mkdir -p "$1" && cd "$1" && pwd)

# mod_tls is in proftpd-mod-crypto; libhashkit2 is what libmemcached11 needs.
packages=(
  proftpd-core proftpd-mod-crypto
  pure-ftpd pure-ftpd-common
  libhiredis0.14 libmemcached11 libmemcachedutil2 libhashkit2 libpcre2-posix3
)
stamp="$folder/.unpacked"
if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "${packages[*]}" ] &&
   [ -x "$folder/usr/sbin/proftpd" ] && [ -x "$folder/usr/sbin/pure-ftpd" ]; then
  exit 0
fi

debs="$folder/debs"
rm -rf "$debs"
mkdir -p "$debs"
# apt's download user cannot write into a folder of root's.
chmod 0777 "$debs"
(cd "$debs" && apt-get download "${packages[@]}")
for deb in "$debs"/*.deb; do
  dpkg-deb -x "$deb" "$folder"
done
echo "${packages[*]}" > "$stamp"
echo "proftpd and pure-ftpd unpacked in $folder"
