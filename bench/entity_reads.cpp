/*
 * Times the reading of one value made up entirely of entity references. Registration crosses the
 * two places where the value can sit with three reference counts. A run builds its document and
 * opens it once before the timed loop, so that only the get and the release of the returned text
 * are measured.
 */
#include "entity_reads.h"

#include <benchmark/benchmark.h>
#include <libxml/xmlmemory.h>

#include <string>

#include "quarvel.h"
#include "support.h"
#include "workloads.h"

namespace bench {

namespace {

constexpr std::size_t kEntityBytes = 100;

// A document whose value v holds references references to one entity.
std::string documentWith(int references, bool inAttribute) {
  std::string text =
      "<!DOCTYPE Quarvel [<!ENTITY e \"" + std::string(kEntityBytes, 'x') + "\">]>\n<Quarvel";
  std::string values;
  for (int i = 0; i < references; ++i) values += "&e;";
  return text + (inAttribute ? " v=\"" + values + "\"/>\n" : "><v>" + values + "</v></Quarvel>\n");
}

void entityGet(benchmark::State& state, int references, bool inAttribute) {
  const std::string text = documentWith(references, inAttribute);
  // store throws unless the text is smaller than the buffer, so the buffer is sized from the text
  // with room to spare.
  CountingStream stream(StreamKind::memory, text.size() * 2 + 65536);
  stream.store(text);
  QVL_File* file = QVL_LoadRW(stream.rw());
  if (!file) fail("open");
  for (auto _ : state) {
    xmlChar* value = QVL_GetString(file, BAD_CAST "v");
    if (!value) fail("get");
    benchmark::DoNotOptimize(value);
    xmlFree(value);
  }
  QVL_Free(file);
  // With 1000 references an iteration counts 100 000 bytes of expanded text, although the
  // references take only 3000 characters in the document.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * references *
                          static_cast<std::int64_t>(kEntityBytes));
}

}  // namespace

void registerEntityReads() {
  for (const bool inAttribute : {true, false}) {
    for (const int references : {100, 1000, 8000}) {
      const std::string name = std::string("entity_get/") + (inAttribute ? "attribute/" : "text/") +
                               std::to_string(references);
      benchmark::RegisterBenchmark(name.c_str(), entityGet, references, inAttribute)
          ->Unit(benchmark::kMicrosecond);
    }
  }
}

}  // namespace bench
