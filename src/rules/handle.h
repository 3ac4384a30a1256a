// The handle behind QVL_File: a document and the target that keeps it, and the
// reading and writing of values by key path on them.
#ifndef QUARVEL_RULES_HANDLE_H
#define QUARVEL_RULES_HANDLE_H

#include <libxml/xmlstring.h>

#include <cstddef>
#include <map>
#include <memory>
#include <string>

#include "../store/document.h"
#include "../store/target.h"
#include "../store/xml_text.h"

struct QVL_File {
  // Opens the configuration that target holds: an empty one gets a new
  // document, an existing one has its root renamed "Quarvel", and targets that
  // ask for it are written at once (a failed write is not an error). Null when
  // the content cannot be read, is not a document, or memory runs out;
  // nothing is written then.
  static std::unique_ptr<QVL_File> open(std::unique_ptr<quarvel::Target> target);

  // Sets the value under key and saves; false when the key or value cannot
  // round-trip (nothing changed) or the save failed (the value stays in memory).
  bool store(const xmlChar* key, const xmlChar* value);

  // The text under key, or null when the key cannot round-trip.
  quarvel::XmlText read(const xmlChar* key);

 private:
  // Makes the text and hands it to the target.
  quarvel::SaveResult save();

  // Replaces the document by content another writer stored, with this
  // handle's unsaved values set in it again. False (document unchanged) when
  // content does not parse or memory runs out.
  bool merge(const std::string& content);

  std::unique_ptr<quarvel::Target> target_;
  std::unique_ptr<quarvel::Document> document_;
  std::size_t lastSize_ = 0;  // of the last text made, to size the next
  // The values set since the last successful save, by key, for targets that
  // merge: what this handle must bring into another writer's document.
  std::map<std::string, std::string> unsaved_;
};

#endif
