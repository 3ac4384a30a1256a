// Runs one workload a number of times with callgrind's collection on only
// around the runs:
//   valgrind --tool=callgrind --collect-atstart=no quarvel_profile OP IMPL STREAM N RUNS
#include <valgrind/callgrind.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "support.h"
#include "workloads.h"

int main(int argc, char** argv) {
  using namespace bench;
  Op op;
  if (argc != 6 || !opNamed(argv[1], op)) {
    std::fprintf(stderr, "usage: %s OP lib|floor mem|file N RUNS\n", argv[0]);
    return 2;
  }
  const Impl impl = std::string(argv[2]) == "lib" ? Impl::library : Impl::floor;
  const StreamKind kind = std::string(argv[3]) == "mem" ? StreamKind::memory : StreamKind::file;
  const Layout layout(std::strtoul(argv[4], nullptr, 10));
  const std::size_t runs = std::strtoul(argv[5], nullptr, 10);
  const std::string text = layout.document();
  auto workload = makeWorkload(op, impl, kind, layout, text);
  const std::size_t batch = workload->batch();
  for (std::size_t i = 0; i < runs; ++i) {
    if (batch && i && i % batch == 0) workload->reset();
    CALLGRIND_TOGGLE_COLLECT;
    workload->run(i);
    CALLGRIND_TOGGLE_COLLECT;
  }
  std::printf("%ld\n", workload->sink);
  return 0;
}
