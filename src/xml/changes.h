// What changed in a document since its text was last made, noted by the
// element wrappers as they edit the tree, so that the next save makes again
// only those parts (xml/saved_text.h). A part is the root's start tag or one of
// the root's child elements with all inside it, or, where nothing else in it
// changed, the value of one attribute of either. Noting never allocates: past
// kMostParts parts (enough for a settings screen's batch to touch a section
// each), or once the root's name or children change, the whole text is made
// again.
#ifndef QUARVEL_XML_CHANGES_H
#define QUARVEL_XML_CHANGES_H

#include <libxml/tree.h>

#include <array>
#include <cstddef>
#include <cstdint>

namespace quarvel {

class Changes {
 public:
  struct Part {
    const xmlNode* element;  // the root (its start tag) or one of its child elements
    const xmlAttr* value;    // the attribute of element whose value alone changed, or null
  };

  // The value of attr, an attribute that was there before, changed.
  void value(const xmlAttr* attr) noexcept {
    const xmlNode* element = attr->parent;
    if (!element) {
      whole_ = true;
    } else if (isRoot(element) || isRoot(element->parent)) {
      note(element, attr);
    } else {
      note(sectionOf(element), nullptr);
    }
  }

  // An attribute of element was added or removed.
  void attributes(const xmlNode* element) noexcept {
    note(isRoot(element) ? element : sectionOf(element), nullptr);
  }

  // The name or the children of element changed.
  void element(const xmlNode* element) noexcept {
    if (isRoot(element)) {
      whole_ = true;
    } else {
      note(sectionOf(element), nullptr);
    }
  }

  // The text is to be made whole.
  void everything() noexcept { whole_ = true; }

  bool whole() const { return whole_; }
  bool none() const { return !whole_ && count_ == 0; }
  // The changed parts, each element once.
  const Part* begin() const { return parts_.data(); }
  const Part* end() const { return parts_.data() + count_; }

  // The text now matches the tree.
  void clear() noexcept {
    whole_ = false;
    if (count_ != 0) slots_.fill(0);
    count_ = 0;
  }

  // The most parts noted apart.
  static constexpr std::size_t kMostParts = 128;

 private:
  // The root is the element whose parent is the document.
  static bool isRoot(const xmlNode* node) {
    return node->type == XML_ELEMENT_NODE &&
           (!node->parent || node->parent->type != XML_ELEMENT_NODE);
  }

  // The child of the root that holds element, which is not the root.
  static const xmlNode* sectionOf(const xmlNode* element) {
    while (element->parent->parent && element->parent->parent->type == XML_ELEMENT_NODE)
      element = element->parent;
    return element;
  }

  void note(const xmlNode* element, const xmlAttr* value) noexcept {
    if (whole_) return;
    // Found by its element in a table twice the parts' size, so that a batch
    // touching many parts notes each change at once, not after a search.
    std::size_t slot = (reinterpret_cast<std::uintptr_t>(element) >> 4) * kSpread >> kSlotShift;
    for (; slots_[slot] != 0; slot = (slot + 1) % kSlots) {
      Part& part = parts_[slots_[slot] - 1u];
      if (part.element != element) continue;
      // A second change in the part: all of it is made again.
      if (part.value != value) part.value = nullptr;
      return;
    }
    if (count_ == kMostParts) {
      whole_ = true;
      return;
    }
    parts_[count_++] = {element, value};
    slots_[slot] = static_cast<std::uint8_t>(count_);
  }

  static constexpr std::size_t kSlots = 2 * kMostParts;
  static_assert(kSlots == 256, "the slots hold part numbers in a byte and take 8 bits of a hash");
  // Fibonacci hashing: the top 8 bits of the product.
  static constexpr std::uintptr_t kSpread = sizeof(std::uintptr_t) == 8
                                                ? static_cast<std::uintptr_t>(0x9E3779B97F4A7C15ull)
                                                : static_cast<std::uintptr_t>(0x9E3779B9u);
  static constexpr unsigned kSlotShift = 8 * sizeof(std::uintptr_t) - 8;

  std::array<Part, kMostParts> parts_{};
  // Each slot holds a part's number from 1, or 0 when free.
  std::array<std::uint8_t, kSlots> slots_{};
  std::size_t count_ = 0;
  bool whole_ = false;
};

}  // namespace quarvel

#endif
