#!/usr/bin/env bash
# Installs the Debian packages the build needs; quiet and quick when all are present.
# Another apt-get holding the package lock (two builds starting at once) is
# waited for, up to QXLV_APT_LOCK_WAIT seconds (default 600), not failed on.
set -euo pipefail
pkgs=(build-essential cmake ninja-build pkg-config g++ clang-14 clang-format-14 libclang-rt-14-dev
      libjsoncpp-dev libssl-dev libpng-dev libtiff-dev libgtest-dev libgmock-dev libbenchmark-dev iproute2)
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "deps: installing ${missing[*]}"
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
wait_s=${QXLV_APT_LOCK_WAIT:-600}
lock=(-o "DPkg::Lock::Timeout=${wait_s}")
# apt-get update takes the lists lock, which older apt does not wait for even
# with the option above: retry it for a bounded number of rounds.
rounds=$(( wait_s / 10 > 0 ? wait_s / 10 : 1 ))
for ((i = 1; ; i++)); do
  $SUDO apt-get "${lock[@]}" update -qq >/dev/null && break
  if [ "$i" -ge "$rounds" ]; then
    echo "deps: apt-get update failed after $i attempts" >&2
    exit 1
  fi
  echo "deps: apt-get update failed (lock held?), retrying in 10 s ($i/$rounds)" >&2
  sleep 10
done
$SUDO apt-get "${lock[@]}" install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
