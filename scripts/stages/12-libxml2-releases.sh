#!/usr/bin/env bash
# The library and its tests against each libxml2 release of
# scripts/lib/libxml2_releases.sh as well as the system's: each release built
# from its tarball into a prefix under build/ (kept, so a rerun only rebuilds
# the project), the library and the programs of the tests that go through
# libxml2 built against it with warnings as errors, a check that the programs
# load that release's libxml2, then those tests (labels unit, sweep and
# release: unit tests, fault and out-of-memory sweeps, the documents of
# libxml2's own test/ folder, on which the library's serializer is compared
# with libxml2's too). The fixed scenario of tests/cross_release must save the same
# bytes on every release. Every release runs even when one fails; the summary
# names each failure.
#
# For time on two cores: only the SDL 1.2 flavour is built against the
# releases (the SDL 2 and SDL3 flavours share all the code that touches
# libxml2 and differ only in their stream target; stages 15 and 16 test them
# on the system's libxml2, and each flavour costs as much as a release); the
# system's libxml2 builds only the programs that read that folder; and the
# tests on files and of the tool, which make the unit suite's library calls
# on files, and those about the system's file calls rather than libxml2 (the
# stream kill test, the settings-file crash, concurrency and durability
# suites) run in stage 10 only.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../lib/common.sh"
source "$ROOT/scripts/lib/libxml2_releases.sh"
prepare_build
install_packages libsdl2-dev

releases=()
for version in "${LIBXML2_RELEASES[@]}"; do
  if libxml2_available "$version"; then
    releases+=("$version")
  else
    echo "SKIP libxml2 $version: no $(libxml2_tarball "$version") (set QUARVEL_VENDOR_DIR)"
  fi
done
if [ ${#releases[@]} -eq 0 ]; then
  echo "SKIP: no libxml2 release tarball in $LIBXML2_VENDOR_DIR; only the system's libxml2 is tested"
  exit 0
fi
newest=${releases[${#releases[@]} - 1]}
results=$ROOT/build/libxml2-releases/results
rm -rf "$results"
mkdir -p "$results"
failures=()

# The newest release's test/ folder serves every build, so that the releases
# are compared on the same documents.
build_libxml2 "$newest"
suite=$(libxml2_tree "$newest")/test

# loads_libxml2 DIR FILE...: every file resolves libxml2 to a library in DIR.
loads_libxml2() {
  local dir=$1 file line
  shift
  for file in "$@"; do
    line=$(ldd "$file" | grep 'libxml2\.so' || true)
    case "$line" in
      *"=> $dir/libxml2.so."*) ;;
      *)
        echo "$file loads ${line:-no libxml2}, expected one in $dir"
        return 1
        ;;
    esac
  done
}

# Set before each run_build: the targets to build (all when empty), and
# ctest's further arguments.
targets=()
ctest_args=()

# run_build NAME LIBDIR CMAKE-ARGS...: configures, builds and tests one
# flavour; the scenario's file goes to results/NAME.xml.
run_build() {
  local name=$1 libdir=$2 dir=$ROOT/build/libxml2-$1 start
  shift 2
  start=$(date +%s)
  echo "--- $name"
  # Optimised as stage 10's build, without the debug information, which costs
  # a quarter of each build's time and which no test's output uses.
  if ! configure "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUARVEL_WERROR=ON \
    -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -DNDEBUG" \
    -DQUARVEL_BUILD_BENCHMARKS=OFF -DQUARVEL_LIBXML2_SUITE_DIR="$suite" "$@"; then
    failures+=("$name: configure failed")
    return
  fi
  if ! cmake --build "$dir" -j "$JOBS" ${targets[@]+--target "${targets[@]}"} -- -k 0 \
    >"$results/$name.build.log" 2>&1; then
    grep -E 'error|FAILED' "$results/$name.build.log" | head -40
    failures+=("$name: build failed (log in $results/$name.build.log)")
    return
  fi
  local programs=("$dir"/libquarvel*.so "$dir/tests/libxml2_suite/quarvel_libxml2_suite"
    "$dir/tests/cross_release/quarvel_cross_release" "$dir/tests/internal/quarvel_internal_tests")
  [ "$name" = system ] || programs+=("$dir/tests/quarvel_tests" "$dir/tests/quarvel_oom_tests"
    "$dir/tests/quarvel_sweep_tests")
  if ! loads_libxml2 "$libdir" "${programs[@]}"; then
    failures+=("$name: loads the wrong libxml2")
    return
  fi
  if ! ctest --test-dir "$dir" -j "$JOBS" --output-on-failure --timeout 300 \
    ${ctest_args[@]+"${ctest_args[@]}"} >"$results/$name.test.log" 2>&1; then
    sed -n '/tests FAILED:/,$p' "$results/$name.test.log"
    failures+=("$name: tests failed (log in $results/$name.test.log)")
  fi
  sed -n '/^libxml2 .*documents of/,/^\[/p' "$results/$name.test.log" | grep -v '^\[' || true
  "$dir/tests/cross_release/quarvel_cross_release" "$results/$name.xml" ||
    failures+=("$name: the cross-release scenario failed")
  echo "--- $name: $(($(date +%s) - start)) s"
}

system_lib=$(dirname "$(ldconfig -p | grep -m1 'libxml2\.so\.2 .*x86-64' | sed 's/.* => //')")
targets=(quarvel_libxml2_suite quarvel_cross_release quarvel_internal_tests)
ctest_args=(-L release)
run_build system "$system_lib"
# On each release, the tests that go through libxml2: the unit suite, the
# sweeps and the release label. Those on files, of the tool and under killed
# processes (labels files, tool, processes, killed) make the same library
# calls on files and try the system's file calls: they run in stage 10.
targets=(quarvel quarvel_tests quarvel_sweep_tests quarvel_oom_tests quarvel_example quarvel_cxx_overloads quarvel_c_wall
  quarvel_libxml2_suite quarvel_cross_release quarvel_internal_tests)
ctest_args=(-L 'unit|sweep|release')
for version in "${releases[@]}"; do
  build_libxml2 "$version"
  prefix=$(libxml2_prefix "$version")
  lib=$(libxml2_library "$prefix")
  args=(-DCMAKE_PREFIX_PATH="$prefix" -DLIBXML2_INCLUDE_DIR="$prefix/include/libxml2"
    -DLIBXML2_LIBRARY="$lib")
  run_build "$version" "$(dirname "$lib")" "${args[@]}" -DQUARVEL_SDL=1
done

# The same scenario saves the same bytes on every release; a difference is
# shown against the system's file, with blanks and line ends made visible.
if [ -f "$results/system.xml" ]; then
  for file in "$results"/*.xml; do
    name=$(basename "$file" .xml)
    [ "$name" = system ] && continue
    if ! cmp -s "$results/system.xml" "$file"; then
      echo "libxml2 $name saves other bytes than the system's libxml2:"
      diff -u --label system --label "$name" <(cat -A "$results/system.xml") <(cat -A "$file") || true
      failures+=("$name: the scenario's file differs from the system's")
    fi
  done
fi

if [ ${#failures[@]} -gt 0 ]; then
  printf 'FAILED %s\n' "${failures[@]}"
  exit 1
fi
echo "libxml2 system and ${releases[*]}: every build passed and saved the same bytes"
