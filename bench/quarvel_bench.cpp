// The library's open, set and get next to the same work done with libxml2
// directly and with the peers (pugixml, GLib's key files), sets through
// QVL_Load on /dev/shm and on the disk, and the open of one element with
// 45 000 attributes. Names are <operation>/<stream>/<N>/<lib|floor|pugixml|keyfile>;
// scripts/bench.sh prints them as a table of ratios.
#include <benchmark/benchmark.h>
#include <libxml/parser.h>
#include <libxml/xmlIO.h>
#include <libxml/xmlsave.h>

#include <iterator>
#include <map>
#include <memory>
#include <string>

#include "entity_reads.h"
#include "file_sets.h"
#include "peers.h"
#include "quarvel.h"
#include "support.h"
#include "workloads.h"

namespace {

using bench::Impl;
using bench::Layout;
using bench::Op;
using bench::StreamKind;

// Multiples of ten, as Layout divides the values into sections of ten keys.
constexpr std::size_t kSizes[] = {10, 1000, 100000};

// One document size's layout and its text, shared by the benchmarks of that size.
struct Configuration {
  explicit Configuration(std::size_t values) : layout(values), text(layout.document()) {}
  // Must stay declared before text: members are initialized in declaration order, and text is made
  // from layout.
  Layout layout;
  std::string text;
  std::string keyFile;  // the key files' text, made when first needed
};

// Builds each size once and keeps it until the program ends. The benchmark library may call a
// benchmark function several times while it settles on an iteration count, and the larger
// documents would otherwise be rebuilt each time. The returned reference stays valid as other
// sizes are added, since each configuration has its own heap block.
const Configuration& configuration(std::size_t values) {
  static std::map<std::size_t, std::unique_ptr<Configuration>> made;
  auto& slot = made[values];
  if (!slot) slot = std::make_unique<Configuration>(values);
  return *slot;
}

// Builds the workload outside the timed loop, then times run() alone and reports the stream writes
// it made. The workload is handed the shared layout and text, so runs must leave both unchanged.
void runWorkload(benchmark::State& state, Op op, Impl impl, StreamKind kind, std::size_t values) {
  const Configuration& config = configuration(values);
  std::unique_ptr<bench::Workload> workload;
  if (impl == Impl::library || impl == Impl::floor) {
    workload = bench::makeWorkload(op, impl, kind, config.layout, config.text);
  } else {
#ifdef QUARVEL_BENCH_PEERS
    // Casting const away is allowed here because configuration() creates the object as non-const.
    // The text is filled in once and reused by later key file runs of this size.
    std::string& keyFile = const_cast<Configuration&>(config).keyFile;
    if (impl == Impl::keyfile && keyFile.empty())
      keyFile = bench::peerDocument(impl, config.layout);
    workload = bench::makePeerWorkload(op, impl, kind, config.layout,
                                       impl == Impl::keyfile ? keyFile : config.text);
#endif
  }
  const std::size_t batch = workload->batch();
  bench::CountingStream& stream = workload->stream();
  std::size_t writes = 0;
  std::size_t bytes = 0;
  std::size_t i = 0;
  for (auto _ : state) {
    // A batch of 0 means the workload is never reset. With a batch of 8, the reset comes before
    // runs 8, 16 and so on; run 0 is skipped because the workload is new. The clock is stopped
    // meanwhile.
    if (batch && i && i % batch == 0) {
      state.PauseTiming();
      workload->reset();
      state.ResumeTiming();
    }
    // Differences are taken around run() alone, so any writes made by reset() stay out of the
    // totals.
    const std::size_t writesBefore = stream.writes;
    const std::size_t bytesBefore = stream.bytesWritten;
    workload->run(i++);
    writes += stream.writes - writesBefore;
    bytes += stream.bytesWritten - bytesBefore;
  }
  // Keeps the compiler from dropping reads whose results go nowhere but into sink.
  benchmark::DoNotOptimize(workload->sink);
  using benchmark::Counter;
  // kAvgIterations divides the totals by the iteration count, giving writes and bytes per run.
  state.counters["writes"] = Counter(static_cast<double>(writes), Counter::kAvgIterations);
  state.counters["bytes"] = Counter(static_cast<double>(bytes), Counter::kAvgIterations);
  state.counters["values"] = static_cast<double>(workload->valuesPerRun());
  state.counters["doc_bytes"] = static_cast<double>(config.text.size());
}

// Peak heap while a configuration is opened, every value read and one value
// set, next to the heap held by libxml2's tree of the same document.
void heapOfConfiguration(benchmark::State& state, std::size_t values) {
  // Fetched before either base is read, so that building the layout and text is not charged to a
  // measurement.
  const Configuration& config = configuration(values);
  bench::HeapCount& heap = bench::heap();
  double library = 0, held = 0, tree = 0, floor = 0;
  for (auto _ : state) {
    // Also made before the base, which keeps the stream's own buffer out of the figures. The
    // capacity is twice the document plus 64 KiB.
    bench::CountingStream stream(StreamKind::memory, config.text.size() * 2 + 65536);
    stream.store(config.text);
    {
      // The base is read and the peak lowered to it before anything is opened, so peak - base is
      // the most this block adds. Nothing may allocate between the two steps.
      const std::size_t base = heap.current;
      bench::resetPeak();
      QVL_File* file = QVL_LoadRW(stream.rw());
      if (!file) bench::fail("open");
      Sint32 value = 0;
      for (const std::string& key : config.layout.keys) {
        if (QVL_GetInteger(file, BAD_CAST key.c_str(), &value) != 0) bench::fail("get");
      }
      if (QVL_SetInteger(file, BAD_CAST config.layout.keys[0].c_str(), 1) != 0) {
        bench::fail("set");
      }
      // Both figures have to be read before QVL_Free, while the file still holds its memory.
      held = static_cast<double>(heap.current - base);
      library = static_cast<double>(heap.peak - base);
      QVL_Free(file);
    }
    {
      // A new base, taken after the library's file is freed, so the second measurement starts on
      // its own.
      const std::size_t base = heap.current;
      bench::resetPeak();
      xmlDocPtr doc = xmlReadMemory(config.text.data(), static_cast<int>(config.text.size()),
                                    nullptr, "UTF-8", XML_PARSE_NONET);
      if (!doc) bench::fail("parse");
      // What is in use after the parse is the tree; the peak also includes what the parser needed
      // only while it worked.
      tree = static_cast<double>(heap.current - base);
      floor = static_cast<double>(heap.peak - base);
      xmlFreeDoc(doc);
    }
  }
  state.counters["lib_peak"] = library;
  state.counters["lib_held"] = held;
  state.counters["tree"] = tree;
  state.counters["parse_peak"] = floor;
  state.counters["peak_ratio"] = library / tree;
  state.counters["doc_bytes"] = static_cast<double>(config.text.size());
}

// One element with 45 000 attributes, about 650 KB: what a document of that
// shape costs to open (libxml2 2.9.14 checks attributes for duplicates in
// quadratic time). The library opens it from a stream (and saves it back);
// the floor and pugixml parse and save it.
int appendTo(void* context, const char* buffer, int length) {
  static_cast<std::string*>(context)->append(buffer, static_cast<std::size_t>(length));
  // Reports the whole buffer as written, so that libxml2 goes on with the save.
  return length;
}
int closeNothing(void*) { return 0; }

// Attribute i is named k followed by i and holds i: number 7 adds 7 bytes and number 44999 adds
// 15. The names are all different, as a well-formed element requires.
std::string wideDocument() {
  std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Quarvel";
  for (int i = 0; i < 45000; ++i) {
    const std::string n = std::to_string(i);
    text += " k" + n + "=\"" + n + "\"";
  }
  return text + "/>\n";
}

// Every iteration does a complete open, with nothing carried over but the source text and, for the
// library, the stream.
void openWide(benchmark::State& state, Impl impl) {
  static const std::string text = wideDocument();
  bench::CountingStream stream(StreamKind::memory, text.size() * 2 + 65536);
  stream.store(text);
  for (auto _ : state) {
    if (impl == Impl::library) {
      // The previous iteration leaves the stream at some other offset; the load has to begin at
      // the document's start.
      stream.rw()->seek(stream.rw(), 0, RW_SEEK_SET);
      QVL_File* file = QVL_LoadRW(stream.rw());
      if (!file) bench::fail("open");
      QVL_Free(file);
    } else if (impl == Impl::floor) {
      xmlDocPtr doc = xmlReadMemory(text.data(), static_cast<int>(text.size()), nullptr, "UTF-8",
                                    XML_PARSE_NONET);
      if (!doc) bench::fail("parse");
      std::string saved;
      xmlOutputBufferPtr out = xmlOutputBufferCreateIO(appendTo, closeNothing, &saved, nullptr);
      // This call also closes and frees out, whether or not it succeeds.
      if (xmlSaveFormatFileTo(out, doc, "UTF-8", 1) < 0) bench::fail("floor save");
      xmlFreeDoc(doc);
    } else {
#ifdef QUARVEL_BENCH_PEERS
      bench::openPeer(impl, text);
#endif
    }
  }
  state.counters["doc_bytes"] = static_cast<double>(text.size());
}

// Benchmarks run in the order they are registered here. Implementations are the innermost loop, so
// the results for one operation, stream and size come out next to each other.
void registerAll() {
#ifdef QUARVEL_BENCH_PEERS
  constexpr Impl kImpls[] = {Impl::library, Impl::floor, Impl::pugixml, Impl::keyfile};
#else
  constexpr Impl kImpls[] = {Impl::library, Impl::floor};
#endif
  constexpr Op kOps[] = {Op::open,         Op::set,        Op::setNew,     Op::setShrink,
                         Op::getInteger,   Op::getString,  Op::getMissing, Op::readAll,
                         Op::getScattered, Op::readDefault};
  for (Op op : kOps) {
    for (StreamKind kind : {StreamKind::memory, StreamKind::file}) {
      for (std::size_t values : kSizes) {
        for (Impl impl : kImpls) {
#ifdef QUARVEL_BENCH_PEERS
          const bool peer = impl != Impl::library && impl != Impl::floor;
          // Peers cover only some operations; the others are left out here, before a workload is
          // ever asked for.
          if (peer && !bench::peersMeasure(op)) continue;
#endif
          const std::string name = std::string(bench::nameOf(op)) + "/" + bench::nameOf(kind) +
                                   "/" + std::to_string(values) + "/" + bench::nameOf(impl);
          auto* registered =
              benchmark::RegisterBenchmark(name.c_str(), runWorkload, op, impl, kind, values);
          registered->Unit(benchmark::kMicrosecond);
        }
      }
    }
  }
  bench::registerFileSets(kSizes, std::size(kSizes));
  bench::registerFileBatches(1000);
  bench::registerEntityReads();
  for (Impl impl : kImpls) {
    // Key files are not XML, and openPeer fails for any peer but pugixml.
    if (impl == Impl::keyfile) continue;
    const std::string name = std::string("open_wide/mem/45000/") + bench::nameOf(impl);
    benchmark::RegisterBenchmark(name.c_str(), openWide, impl)->Unit(benchmark::kMillisecond);
  }
  for (std::size_t values : {std::size_t{1000}, std::size_t{100000}}) {
    const std::string name = "heap/mem/" + std::to_string(values);
    // A single iteration is enough, as the counters hold byte counts that a further iteration
    // would overwrite, not add to.
    benchmark::RegisterBenchmark(name.c_str(), heapOfConfiguration, values)
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Before libxml2 allocates anything, so that every block it frees was counted.
  bench::installCountingHeap();
  xmlInitParser();
  // Has to come before RunSpecifiedBenchmarks, which runs only what is registered by then.
  registerAll();
  benchmark::Initialize(&argc, argv);
  // Initialize removes the flags it knows from argv; whatever is left is reported, and the program
  // exits with 1 without running anything.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
