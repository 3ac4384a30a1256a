// Runs one workload a number of times with callgrind's collection on only
// around the runs:
//   valgrind --tool=callgrind --collect-atstart=no quarvel_profile OP IMPL STREAM N RUNS
// IMPL is lib, floor, or a peer (pugixml, keyfile) for the operations they measure.
#include <valgrind/callgrind.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#ifdef QUARVEL_BENCH_PEERS
#include "peers.h"
#endif
#include "support.h"
#include "workloads.h"

int main(int argc, char** argv) {
  using namespace bench;
  Op op;
  Impl impl;
  if (argc != 6 || !opNamed(argv[1], op) || !implNamed(argv[2], impl)) {
    std::fprintf(stderr, "usage: %s OP lib|floor|pugixml|keyfile mem|file N RUNS\n", argv[0]);
    return 2;
  }
  const StreamKind kind = std::string(argv[3]) == "mem" ? StreamKind::memory : StreamKind::file;
  const Layout layout(std::strtoul(argv[4], nullptr, 10));
  const std::size_t runs = std::strtoul(argv[5], nullptr, 10);
  std::unique_ptr<Workload> workload;
  std::string text;
  if (impl == Impl::library || impl == Impl::floor) {
    text = layout.document();
    workload = makeWorkload(op, impl, kind, layout, text);
  } else {
#ifdef QUARVEL_BENCH_PEERS
    if (!peersMeasure(op)) fail("the peers do not measure that operation");
    text = peerDocument(impl, layout);
    workload = makePeerWorkload(op, impl, kind, layout, text);
#else
    fail("built without the peers");
#endif
  }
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
