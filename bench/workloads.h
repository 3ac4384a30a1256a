// The measured operations: through the library, with libxml2 directly in the
// cheapest correct way (the floor), and with the peers (peers.h).
#ifndef QUARVEL_BENCH_WORKLOADS_H
#define QUARVEL_BENCH_WORKLOADS_H

#include <cstddef>
#include <memory>
#include <string>

#include "support.h"

namespace bench {

enum class Op {
  open,
  set,
  setNew,
  setShrink,
  getInteger,
  getString,
  getMissing,
  readAll,
  getScattered,
  readDefault  // a stored integer read with a default (QVL_ReadInteger)
};
enum class Impl { library, floor, pugixml, keyfile };

const char* nameOf(Op op);
const char* nameOf(Impl impl);
// The operation or implementation of that name; false when there is none.
bool opNamed(const std::string& name, Op& op);
bool implNamed(const std::string& name, Impl& impl);

class Workload {
 public:
  Workload(StreamKind kind, const Layout& layout, const std::string& text);
  virtual ~Workload() = default;
  Workload(const Workload&) = delete;
  Workload& operator=(const Workload&) = delete;

  // The i-th operation since the start (aborts the program on a failure).
  virtual void run(std::size_t i) = 0;
  // Puts the document back as it was at the start; not measured.
  virtual void reset() {}
  // Operations after which the document has grown enough to be reset; 0 when
  // it never needs to be.
  std::size_t batch() const { return batch_; }
  // Values an operation touches (N for the read of all values, else 1).
  virtual std::size_t valuesPerRun() const { return 1; }

  CountingStream& stream() { return stream_; }
  // Keeps the results alive so that the compiler cannot drop the reads.
  long sink = 0;

 protected:
  // The key of the m-th new (or missing) value of a batch.
  const std::string& newKey(std::size_t m) const { return newKeys_[m % newKeys_.size()]; }
  const std::string& newName(std::size_t m) const { return newNames_[m % newNames_.size()]; }
  // Makes the keys that set_new and get_missing use; nothing for other ops.
  void prepareNewKeys(Op op);
  void makeNewKeys(std::size_t count, const char* prefix);

  const Layout& layout_;
  const std::string& text_;
  CountingStream stream_;
  std::size_t batch_ = 0;

 private:
  std::vector<std::string> newKeys_;   // "sec<i>/<prefix><m>"
  std::vector<std::string> newNames_;  // "<prefix><m>"
};

std::unique_ptr<Workload> makeWorkload(Op op, Impl impl, StreamKind kind, const Layout& layout,
                                       const std::string& text);

// Stops the program with a message: a benchmark of a failing operation would
// measure nothing.
[[noreturn]] void fail(const char* what);

}  // namespace bench

#endif
