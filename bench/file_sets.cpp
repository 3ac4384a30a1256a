/*
 * Measures what it costs to change integer values in a settings file and save them durably, for
 * several implementations and directories. The two register functions cross the directories with
 * sizes or implementations and register fileSet or fileBatch, thin wrappers that both end in
 * fileChanges. That function writes a starting file, prepares the implementation's state outside
 * the timed loop, then makes and saves the changes in each iteration. The library saves through
 * its own file handle, while the floor and the peers render their text in memory and pass it to
 * replaceDurably. The file is removed once the loop is done.
 */
#include "file_sets.h"

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlIO.h>
#include <libxml/xmlsave.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "peers.h"
#include "quarvel.h"
#include "support.h"
#include "workloads.h"

namespace bench {

namespace {

// name becomes part of the benchmark's name; directory has no trailing slash, because fileChanges
// appends a file name that starts with one.
struct Place {
  const char* name;
  std::string directory;
};

// libxml2's write callback, with the target string as context. Returning the full length reports
// the whole buffer as taken; a negative result would make the save fail.
int appendTo(void* context, const char* buffer, int length) {
  static_cast<std::string*>(context)->append(buffer, static_cast<std::size_t>(length));
  return length;
}
// The target is a string owned by the caller, so there is nothing to close, and 0 reports success.
int closeNothing(void*) { return 0; }

// Runs before the timed loop, so unlike replaceDurably it does no fsync and no rename.
void writeText(const std::string& path, const std::string& text) {
  std::FILE* out = std::fopen(path.c_str(), "wb");
  if (!out || std::fwrite(text.data(), 1, text.size(), out) != text.size()) fail("bench file");
  std::fclose(out);
}

// The cheapest save that survives a crash: the document's text written to a
// new file beside the old one, flushed, renamed over it, and the directory
// flushed. No lock and no merge.
void replaceDurably(const std::string& directory, const std::string& path,
                    const std::string& text) {
  // In the same directory as the target, so that the rename stays within one file system and
  // replaces the old file in one step.
  const std::string temporary = path + ".new";
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  // The chain stops at its first failure, so the rename is reached only when the whole text is
  // written, flushed and closed. Renaming before the flush could leave the final name on
  // incomplete data after a crash. A short write counts as a failure.
  if (fd < 0 || ::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size()) ||
      ::fsync(fd) != 0 || ::close(fd) != 0 || ::rename(temporary.c_str(), path.c_str()) != 0)
    fail("floor replace");
  const int dir = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // The rename is a change to the directory, so it is durable only once the directory itself is
  // flushed.
  if (dir < 0 || ::fsync(dir) != 0) fail("floor directory flush");
  ::close(dir);
}

void serialize(xmlDocPtr doc, std::string& text) {
  // appendTo only appends, so the previous iteration's text has to go first.
  text.clear();
  // xmlSaveFormatFileTo closes the output buffer itself, on failure too, so it must not be closed
  // again here.
  if (xmlSaveFormatFileTo(xmlOutputBufferCreateIO(appendTo, closeNothing, &text, nullptr), doc,
                          "UTF-8", 1) < 0)
    fail("floor serialize");
}

// How the library makes a settings screen's changes.
enum class Apply { batch, singleSets };

// perSave changes and one durable save per iteration: the library's batch (or
// its single sets, each a save), and the floor and peers making the changes
// in memory and saving once, with the same durable replacement.
void fileChanges(benchmark::State& state, Place place, std::size_t values, Impl impl,
                 std::size_t perSave, Apply apply) {
  const Layout layout(values);
#ifdef QUARVEL_BENCH_PEERS
  const std::string text =
      impl == Impl::library || impl == Impl::floor ? layout.document() : peerDocument(impl, layout);
#else
  const std::string text = layout.document();
#endif
  // Single sets and batches get different file names, so the two kinds of benchmark don't share a
  // file at the same size.
  const std::string path = place.directory +
                           (perSave == 1 ? "/quarvel-bench-" : "/quarvel-batch-") +
                           std::to_string(values) + ".xml";
  writeText(path, text);
  // Counts changes across all iterations, not within one. With 1000 values and 100 changes per
  // save, iteration 0 sets keys 0 to 99 and iteration 10 starts again at key 0 with the other
  // value: key 0 goes from 100000 to 200000, then back to 100000. Each set therefore changes what
  // is stored.
  std::size_t i = 0;
  if (impl == Impl::library) {
    QVL_File* file = QVL_Load(path.c_str());
    if (!file) fail("QVL_Load");
    for (auto _ : state) {
      if (apply == Apply::batch && QVL_BeginBatch(file) != 0) fail("begin batch");
      for (std::size_t n = 0; n < perSave; ++n) {
        const std::size_t k = layout.rotated(i);
        if (QVL_SetInteger(file, BAD_CAST layout.keys[k].c_str(), layout.rotatingValue(i++, k)) !=
            0)
          fail("file set");
      }
      if (apply == Apply::batch && QVL_CommitBatch(file) != 0) fail("commit batch");
    }
    QVL_Free(file);
#ifdef QUARVEL_BENCH_PEERS
  } else if (impl != Impl::floor) {
    // The same durable replacement as the floor's.
    std::unique_ptr<PeerStore> store = makePeerStore(impl, layout);
    std::string saved;
    for (auto _ : state) {
      for (std::size_t n = 0; n < perSave; ++n) {
        const std::size_t k = layout.rotated(i);
        store->set(k, layout.rotatingValue(i++, k));
      }
      store->save(saved);
      replaceDurably(place.directory, path, saved);
    }
#endif
  } else {
    xmlDocPtr doc = xmlReadMemory(text.data(), static_cast<int>(text.size()), nullptr, "UTF-8",
                                  XML_PARSE_NONET);
    if (!doc) fail("floor parse");
    std::vector<xmlNodePtr> sections;
    for (xmlNodePtr node = xmlDocGetRootElement(doc)->children; node; node = node->next) {
      // The parse keeps the indentation as text nodes between the sections; skipping them makes
      // sections[n] the n-th section element.
      if (node->type == XML_ELEMENT_NODE) sections.push_back(node);
    }
    std::string saved;
    for (auto _ : state) {
      for (std::size_t n = 0; n < perSave; ++n) {
        const std::size_t k = layout.rotated(i);
        const std::string value = std::to_string(layout.rotatingValue(i++, k));
        // Ten keys to a section: k = 57 is attribute 7 of section 5. The attribute exists already,
        // so its value is replaced.
        xmlSetProp(sections[k / 10], BAD_CAST layout.attributeNames[k % 10].c_str(),
                   BAD_CAST value.c_str());
      }
      serialize(doc, saved);
      replaceDurably(place.directory, path, saved);
    }
    xmlFreeDoc(doc);
  }
  std::remove(path.c_str());
  // The size of the starting text, not of the last one saved.
  state.counters["doc_bytes"] = static_cast<double>(text.size());
  if (perSave > 1) state.counters["changes"] = static_cast<double>(perSave);
}

// One change per save; singleSets keeps the library from opening a batch around it.
void fileSet(benchmark::State& state, Place place, std::size_t values, Impl impl) {
  fileChanges(state, place, values, impl, 1, Apply::singleSets);
}

// A settings screen's changes.
constexpr std::size_t kScreen = 100;

void fileBatch(benchmark::State& state, Place place, std::size_t values, Impl impl, Apply apply) {
  fileChanges(state, place, values, impl, kScreen, apply);
}

// Where the settings files go: tmpfs where there is one, and the project's
// own disk.
std::vector<Place> placesHere() {
  std::vector<Place> places;
  struct stat info;
  if (::stat("/dev/shm", &info) == 0 && S_ISDIR(info.st_mode))
    places.push_back({"shm", "/dev/shm"});
  ::mkdir(QUARVEL_BENCH_DISK_DIR, 0755);
  places.push_back({"disk", QUARVEL_BENCH_DISK_DIR});
  return places;
}

}  // namespace

void registerFileBatches(std::size_t values) {
  const std::vector<Place> places = placesHere();
  struct Entry {
    const char* name;
    Impl impl;
    Apply apply;
  };
  // apply matters to the library only: the other implementations always save once per iteration.
  const std::vector<Entry> entries = {
      {"lib_batch", Impl::library, Apply::batch},
      {"lib_single_sets", Impl::library, Apply::singleSets},
      {"floor", Impl::floor, Apply::batch},
#ifdef QUARVEL_BENCH_PEERS
      {"pugixml", Impl::pugixml, Apply::batch},
      {"keyfile", Impl::keyfile, Apply::batch},
#endif
  };
  for (const Place& place : places) {
    for (const Entry& entry : entries) {
      const std::string name =
          std::string("file_batch/") + place.name + "/" + std::to_string(values) + "/" + entry.name;
      // The arguments are copied into the registered benchmark, so it can run after places and
      // entries are gone.
      benchmark::RegisterBenchmark(name.c_str(), fileBatch, place, values, entry.impl, entry.apply)
          ->Unit(benchmark::kMicrosecond);
    }
  }
}

// sizes is read only during this call; each benchmark keeps its own copy of its size.
void registerFileSets(const std::size_t* sizes, std::size_t count) {
#ifdef QUARVEL_BENCH_PEERS
  constexpr Impl kImpls[] = {Impl::library, Impl::floor, Impl::pugixml, Impl::keyfile};
#else
  constexpr Impl kImpls[] = {Impl::library, Impl::floor};
#endif
  const std::vector<Place> places = placesHere();
  for (const Place& place : places) {
    for (std::size_t s = 0; s < count; ++s) {
      for (Impl impl : kImpls) {
        const std::string name = std::string("file_set/") + place.name + "/" +
                                 std::to_string(sizes[s]) + "/" + nameOf(impl);
        benchmark::RegisterBenchmark(name.c_str(), fileSet, place, sizes[s], impl)
            ->Unit(benchmark::kMicrosecond);
      }
    }
  }
}

}  // namespace bench
