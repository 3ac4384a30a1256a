// Nodes a removal took out of the tree, kept with the place each held, so that
// a call the library refuses or cannot save can put the tree back exactly as it
// was. Kept nodes are freed when the holder goes: the removal then stands.
#ifndef QUARVEL_XML_DETACHED_NODES_H
#define QUARVEL_XML_DETACHED_NODES_H

#include <libxml/tree.h>

#include <cstddef>
#include <utility>
#include <vector>

namespace quarvel {

class DetachedNodes {
 public:
  DetachedNodes() = default;
  DetachedNodes(const DetachedNodes&) = delete;
  DetachedNodes& operator=(const DetachedNodes&) = delete;
  // The nodes move with the holder; the one left keeps none.
  DetachedNodes(DetachedNodes&& other) noexcept : places_(std::move(other.places_)) {
    other.places_.clear();
  }
  DetachedNodes& operator=(DetachedNodes&&) = delete;
  ~DetachedNodes();

  // Makes room for count more nodes, before anything is taken out, so that
  // taking them out cannot fail. Throws std::bad_alloc.
  void reserve(std::size_t count);

  // Unlinks node (a child node or an attribute) and keeps it with its place.
  // Needs the room reserve made.
  void detach(xmlNodePtr node) noexcept;

  // Links every kept node back where it was, the last taken first, so that
  // each finds the neighbour it had. Nothing is kept after.
  void restore() noexcept;

  bool empty() const { return places_.empty(); }

 private:
  struct Place {
    xmlNodePtr node;
    xmlNodePtr parent;
    xmlNodePtr previous;  // the sibling before it, or null for the first
  };
  std::vector<Place> places_;
};

}  // namespace quarvel

#endif
