// The stores a program could use instead, for the same operations on the same
// configuration: pugixml's document (the same XML) and GLib's key files (one
// group per section, one key per value). Built when both are installed.
#ifndef QUARVEL_BENCH_PEERS_H
#define QUARVEL_BENCH_PEERS_H

#include <memory>
#include <string>

#include "support.h"
#include "workloads.h"

namespace bench {

// Whether the peers measure op: open, set, the integer get and the read with a
// default.
bool peersMeasure(Op op);

// A peer's workload: open parses the stream's content and saves it back; set
// changes one value (held by its node, as the floor holds its nodes) and saves
// the whole text to the stream in one write; a get finds the value by name.
std::unique_ptr<Workload> makePeerWorkload(Op op, Impl impl, StreamKind kind, const Layout& layout,
                                           const std::string& text);

// The peer's text of the configuration as the layout holds it at the start.
std::string peerDocument(Impl impl, const Layout& layout);

// A peer's configuration in memory, for the settings-file sets: set changes the
// k-th value and text receives the whole document.
class PeerStore {
 public:
  virtual ~PeerStore() = default;
  virtual void set(std::size_t k, std::int32_t value) = 0;
  virtual void save(std::string& text) = 0;
};
std::unique_ptr<PeerStore> makePeerStore(Impl impl, const Layout& layout);

// Parses XML text with the peer and saves it back to memory.
void openPeer(Impl impl, const std::string& text);

}  // namespace bench

#endif
