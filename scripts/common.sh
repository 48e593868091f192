# Sourced by the other scripts: the project's virtual environment and build
# settings. Not run on its own.
#
# Every script runs Python from .venv/ in the checkout, made by scripts/setup
# from Debian's own interpreter (/usr/bin/python3, the one python3-dev's
# headers belong to) unless VEZUZO_BASE_PYTHON names another Python 3.10 or
# later that has its C headers. The venv keeps pip away from the system's
# Python, which Debian marks as externally managed.

VEZUZO_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
VEZUZO_VENV="$VEZUZO_ROOT/.venv"
VEZUZO_BASE_PYTHON="${VEZUZO_BASE_PYTHON:-/usr/bin/python3}"
# The venv's bin first: its python, cmake and ninja are the pinned ones.
export PATH="$VEZUZO_VENV/bin:$PATH"
export VIRTUAL_ENV="$VEZUZO_VENV"
unset PYTHONHOME
py="$VEZUZO_VENV/bin/python"

# ccache, where installed, makes rebuilds of unchanged sources cheap.
launcher=()
if command -v ccache >/dev/null 2>&1; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi

# The release tree as scripts/demo and scripts/test build it: the same
# settings, so whichever runs second compiles nothing the first compiled. A
# warning in our code is an error, as in CI (`pip install .` leaves it off);
# no C++ tests (the sanitizer tree runs them); benchmarks only when asked.
release_settings=(VEZUZO_WERROR=ON VEZUZO_TESTS=OFF VEZUZO_BENCH="${VEZUZO_BENCH:-OFF}")

# The sanitizer tree of scripts/test and scripts/test-python-sanitize, one
# configuration for both so the tree is not configured back and forth: Debug
# with line tables only (enough for the sanitizers' reports); the libraries
# shared, so that each test executable holds only its tests (statically
# linked, every one carried the whole instrumented engine: 8 GB in all); a
# warning in our code an error, as in CI.
sanitize_configure=(
  -S "$VEZUZO_ROOT" -B "$VEZUZO_ROOT/build/sanitize" -G Ninja -DCMAKE_BUILD_TYPE=Debug
  -DVEZUZO_SANITIZE=ON -DVEZUZO_PYTHON=ON -DVEZUZO_WERROR=ON -DCMAKE_CXX_FLAGS_DEBUG=-g1
  -DVEZUZO_SHARED_LIBS=ON -DPython3_EXECUTABLE="$py" "${launcher[@]}"
)
