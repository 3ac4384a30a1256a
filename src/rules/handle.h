// The handle behind QVL_File: a document and the target that keeps it, and the
// reading and writing of values by key path on them.
#ifndef QUARVEL_RULES_HANDLE_H
#define QUARVEL_RULES_HANDLE_H

#include <libxml/xmlstring.h>

#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "store/target.h"
#include "xml/document.h"
#include "xml/xml_text.h"

namespace quarvel {
class KeyPath;
}

struct QVL_File {
  // Opens the configuration that target holds: an empty one gets a new
  // document, an existing one has its root renamed "Quarvel", and targets that
  // ask for it are written at once (a failed write is not an error). Null when
  // the content cannot be read, is not a document, or memory runs out;
  // nothing is written then.
  static std::unique_ptr<QVL_File> open(std::unique_ptr<quarvel::Target> target);

  // Sets the value under key and saves; false when the key or value cannot
  // round-trip (nothing changed) or the save failed (the value stays in memory).
  // formatted: value is a number's text as formatInteger or formatDouble make
  // it, ASCII, which needs no check.
  bool store(const xmlChar* key, const xmlChar* value, bool formatted = false);

  // Removes all that a read of key could find (the attributes of that local
  // name and the child elements of that name) and saves; true when it is gone
  // (or was not there). False for a key that cannot round-trip or that the
  // document type gives a default (nothing changed), or a failed save (it
  // stays removed in memory).
  bool remove(const xmlChar* key);

  // The text under key, or null when the key cannot round-trip.
  quarvel::XmlText read(const xmlChar* key);

  // What a read of key would find, adding nothing: true with found holding
  // the text, or null when nothing is stored under key; false, with the
  // reason noted, for a key that cannot round-trip. Throws std::bad_alloc.
  bool find(const xmlChar* key, quarvel::XmlText& found);

  // 1 when a read of key would find an attribute or an element, 0 when not,
  // -1 for a key that cannot round-trip. Adds nothing.
  int exists(const xmlChar* key);

  // The callback of enumerate: a name under the section, and whether it is a
  // section itself; false stops.
  using Visit = bool (*)(void* context, const xmlChar* name, bool isSection);

  // Calls visit for each value, then each subsection, directly under section
  // (the root for "" or "/"), each name once. 0, or -1 for a section key that
  // cannot round-trip or a missing section. Calls made on this handle from
  // visit fail; a QVL_Free from it takes effect once the enumeration ends.
  int enumerate(const xmlChar* section, Visit visit, void* context);

  // True while enumerate runs its callback: nothing else may touch the handle.
  bool busy() const { return busy_; }

  // Asks for the handle to be freed once it is no longer busy; true when the
  // caller may free it now.
  bool releaseWhenIdle() {
    freeWhenIdle_ = true;
    return !busy_;
  }

  // True when a release was asked for while the handle was busy.
  bool freeRequested() const { return freeWhenIdle_ && !busy_; }

  // The document in memory, for the checks of the tests.
  const quarvel::Document& document() const { return *document_; }

 private:
  // A value a change has just set, which the text must give back.
  struct JustSet {
    const xmlChar* key;
    const quarvel::KeyPath& path;
    const std::string& value;
  };

  // Makes the text and hands it to the target; unreadable when libxml2 would
  // not read it back, or, for a text it must parse back, not give the value
  // just set.
  quarvel::SaveResult save(const JustSet* set = nullptr);

  // The checks and the write of save, on the text made.
  quarvel::SaveResult saveText(std::string& text, const JustSet* set);

  // Replaces the document by content another writer stored, with this
  // handle's unsaved changes made in it again. False (document unchanged) when
  // content does not parse or memory runs out.
  bool merge(const std::string& content);

  // Sets (value) or removes (nullopt) what key, read into path, names and
  // saves, merging first where the target asks for it.
  bool change(const quarvel::KeyPath& path, const xmlChar* key,
              const std::optional<std::string>& value);

  std::unique_ptr<quarvel::Target> target_;
  std::unique_ptr<quarvel::Document> document_;
  std::size_t lastSize_ = 0;  // of the last text made, to size the next
  // The changes since the last successful save, by key (nullopt: removed), for
  // targets that merge: what this handle must bring into another writer's
  // document.
  std::map<std::string, std::optional<std::string>> unsaved_;
  // A change is in memory that the target does not hold yet.
  bool stale_ = false;
  bool busy_ = false;
  bool freeWhenIdle_ = false;
};

#endif
