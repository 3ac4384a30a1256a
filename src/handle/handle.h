// The handle behind QVL_File: a document and the target that keeps it, and the
// reading and writing of values by key path on them.
#ifndef QUARVEL_HANDLE_HANDLE_H
#define QUARVEL_HANDLE_HANDLE_H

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
class HandleTestHelper;
}  // namespace quarvel

struct QVL_File {
  QVL_File();
  QVL_File(const QVL_File&) = delete;
  QVL_File& operator=(const QVL_File&) = delete;
  ~QVL_File();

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

  // Starts a batch: until it ends, sets and removals change the document in
  // memory only, and reads see them. False when one is already open.
  bool beginBatch();

  // Ends the batch with one save of all its changes (merged, where the target
  // shares its content, into another writer's as one set is). False when the
  // save fails: the target holds what it held and the handle's document is as
  // before the batch began (brought up to date with another writer's content
  // when the save had read it); or when the target holds the batch but could
  // not make it durable (its changes then stand, as a set's do).
  bool commitBatch();

  // Ends the batch, taking all its changes back. False when none is open.
  bool discardBatch();

  // Whether a batch is open.
  bool inBatch() const { return batch_ != nullptr; }

  // Brings the document up to date with what the target holds now, when
  // another writer changed it, with this handle's unsaved changes made in it
  // again; writes nothing. False inside a batch, when the target cannot be
  // read, or its content does not parse (the document is then unchanged).
  bool refresh();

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

 private:
  friend class quarvel::HandleTestHelper;

  // A value a change has just set, which the text must give back.
  struct JustSet {
    const xmlChar* key;
    const quarvel::KeyPath& path;
    const std::string& value;
  };

  // Makes the text and hands it to the target; unreadable when it would not
  // read back, or would read back with a value changed (noted for set).
  quarvel::SaveResult save(const JustSet* set = nullptr);

  // The checks and the write of save, on the text made; back receives the
  // tree a fresh handle would read from the text stored, where libxml2 wrote it.
  quarvel::SaveResult saveText(std::string& text, const JustSet* set,
                               std::unique_ptr<quarvel::Document>& back);

  // Replaces the document by content another writer stored, with this
  // handle's unsaved changes made in it again. False (document unchanged) when
  // content does not parse or memory runs out.
  bool merge(const std::string& content);

  // The document merge makes, or null.
  std::unique_ptr<quarvel::Document> mergedDocument(const std::string& content);

  // The changes of an open batch and what they can take back.
  class Batch;

  // Whether a call may end the open batch: false inside an enumeration, and,
  // with the reason noted, when none is open.
  bool batchToEnd();

  // What read finds under path, the walk's additions noted in edit when one
  // is given.
  quarvel::XmlText readAt(const quarvel::KeyPath& path, quarvel::TreeEdit* edit);

  // Whether a value a batch sets reads back as it is, when the document needs
  // that check; notes why not.
  bool batchValueReadsBack(const JustSet& set);

  // A set (value) or removal (nullopt) inside a batch: made in memory only,
  // and refused alone.
  bool batchChange(const quarvel::KeyPath& path, const xmlChar* key,
                   const std::optional<std::string>& value);

  // The batch's changes made again, in their order, in a document merged from
  // another writer's content. False when memory runs out.
  bool replayBatch(Batch& batch);

  // Sets (value) or removes (nullopt) what key, read into path, names and
  // saves, merging first where the target asks for it.
  bool change(const quarvel::KeyPath& path, const xmlChar* key,
              const std::optional<std::string>& value);

  std::unique_ptr<quarvel::Target> target_;
  std::unique_ptr<quarvel::Document> document_;
  // The tree the last save's read-back replaced, kept for the change that was
  // saved, whose taken-back value may be its nodes.
  std::unique_ptr<quarvel::Document> replaced_;
  std::size_t lastSize_ = 0;  // of the last text made, to size the next
  // The changes since the last successful save, by key (nullopt: removed):
  // what this handle must bring into another writer's document, at a save or
  // a refresh.
  std::map<std::string, std::optional<std::string>> unsaved_;
  // A change is in memory that the target does not hold yet.
  bool stale_ = false;
  bool busy_ = false;
  bool freeWhenIdle_ = false;
  // The open batch, or null; it goes before the document it edits.
  std::unique_ptr<Batch> batch_;
};

#endif
