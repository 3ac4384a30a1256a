# The library and its tests in the ordinary build, warnings as errors.
set -euo pipefail
source "$ROOT/scripts/lib/common.sh"
configure "$ROOT/build/ci" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUARVEL_WERROR=ON
cmake --build "$ROOT/build/ci" -j "$JOBS"
ctest --test-dir "$ROOT/build/ci" -j "$JOBS" --output-on-failure --timeout 300
