#include "xml/detached_nodes.h"

namespace quarvel {

namespace {

// Links node after previous under parent, by hand: libxml2's own insertions
// merge adjacent text nodes, which would not give back the tree as it was.
void linkChild(xmlNodePtr node, xmlNodePtr parent, xmlNodePtr previous) noexcept {
  node->parent = parent;
  node->prev = previous;
  node->next = previous ? previous->next : parent->children;
  if (previous) {
    previous->next = node;
  } else {
    parent->children = node;
  }
  if (node->next) {
    node->next->prev = node;
  } else {
    parent->last = node;
  }
}

void linkAttribute(xmlAttrPtr attr, xmlNodePtr parent, xmlAttrPtr previous) noexcept {
  attr->parent = parent;
  attr->prev = previous;
  attr->next = previous ? previous->next : parent->properties;
  if (previous) {
    previous->next = attr;
  } else {
    parent->properties = attr;
  }
  if (attr->next) attr->next->prev = attr;
}

}  // namespace

DetachedNodes::~DetachedNodes() {
  for (const Place& place : places_) {
    if (place.node->type == XML_ATTRIBUTE_NODE) {
      // xmlFreeProp also drops the attribute from the document's IDs.
      xmlFreeProp(reinterpret_cast<xmlAttrPtr>(place.node));
    } else {
      xmlFreeNode(place.node);
    }
  }
}

void DetachedNodes::reserve(std::size_t count) { places_.reserve(places_.size() + count); }

void DetachedNodes::detach(xmlNodePtr node) noexcept {
  places_.push_back(Place{node, node->parent, node->prev});
  xmlUnlinkNode(node);
}

void DetachedNodes::restore() noexcept {
  for (auto place = places_.rbegin(); place != places_.rend(); ++place) {
    if (place->node->type == XML_ATTRIBUTE_NODE) {
      linkAttribute(reinterpret_cast<xmlAttrPtr>(place->node), place->parent,
                    reinterpret_cast<xmlAttrPtr>(place->previous));
    } else {
      linkChild(place->node, place->parent, place->previous);
    }
  }
  places_.clear();
}

}  // namespace quarvel
