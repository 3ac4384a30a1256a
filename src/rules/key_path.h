// Key paths: slash-separated names of nested elements and, last, of the value.
#ifndef QUARVEL_RULES_KEY_PATH_H
#define QUARVEL_RULES_KEY_PATH_H

#include <libxml/xmlstring.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "xml/element.h"
#include "xml/libxml2_settings.h"

namespace quarvel {

class KeyPath {
 public:
  // Accepts a key when every element and attribute it can lead to reads back
  // from the stored document: one leading and one trailing slash are ignored,
  // and what remains must be names (XML names without a colon, up to
  // kMaxNameBytes) separated by single slashes, no deeper than
  // kMaxElementLevel, and none "xmlns": the last would be stored as a
  // namespace declaration, and a section of that name could not be read back
  // by a key. False for any other key.
  bool parse(const xmlChar* key);

  // True when name can be one component of a key.
  static bool isComponent(std::string_view name);

  // As parse, for a key that names a section: the empty key and "/" name the
  // root, and every component is a section.
  bool parseSection(const xmlChar* key);

  // Walks from root through the elements named by all components but the last,
  // adding those missing (noted in edit, when one is given); returns the
  // element that holds the value.
  Element& resolveParent(Element& root, TreeEdit* edit = nullptr) const;

  // The same walk adding nothing: null when a section on the way is missing.
  Element* findParent(Element& root) const;

  // The element a key read by parseSection names, or null when it is missing.
  Element* findSection(Element& root) const;

  // The last component, the value's name.
  const std::string& lastName() const { return last_; }

  // The component before the last, the name of the value's parent; empty when
  // that is the root.
  std::string_view parentName() const;

  // True when the value's parent is at the deepest level libxml2 reads back,
  // so that no element may be added under it.
  bool atDeepestLevel() const { return components_ == kMaxElementLevel; }

 private:
  std::string_view sections_;  // the components before the last, with their slashes
  std::string last_;
  std::size_t components_ = 0;
  bool root_ = false;  // parseSection read the root's key
};

}  // namespace quarvel

#endif
