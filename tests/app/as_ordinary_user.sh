#!/bin/sh
# Runs a test binary as an ordinary user (nobody) when the tests run as the
# superuser, whom file permissions do not bind. Skips (77) otherwise: the
# ordinary run has covered those rows already.
if [ "$(id -u)" -ne 0 ]; then
  echo "SKIP: already an ordinary user"
  exit 77
fi
if ! command -v setpriv >/dev/null 2>&1; then
  echo "SKIP: setpriv is not installed"
  exit 77
fi
export HOME=/tmp
exec setpriv --reuid=65534 --regid=65534 --clear-groups "$@"
