# Sourced by the other scripts: installs what a fresh Debian 12 machine lacks for
# building and testing, and prepares the virtual environment in .venv.
set -euo pipefail

corvane_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$corvane_root"

apt_packages=(g++ clang ninja-build pkg-config libgtest-dev libbenchmark-dev uuid-dev libssl-dev valgrind libclang-rt-14-dev python3-venv python3-dev)
missing=()
for p in "${apt_packages[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo=sudo
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}" >/dev/null
fi

# Python tools, CMake included: the stable-ABI module needs CMake 3.26 or newer.
if [ ! -x .venv/bin/python ]; then
  python3 -m venv .venv
fi
.venv/bin/python -m pip install -q --upgrade pip
.venv/bin/python -m pip install -q -r scripts/requirements-dev.txt
export PATH="$corvane_root/.venv/bin:$PATH"
