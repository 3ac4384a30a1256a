// The handle behind QVL_File: a document on the caller's stream, and the
// reading and writing of values by key path on it.
#ifndef QUARVEL_INTERFACE_HANDLE_H
#define QUARVEL_INTERFACE_HANDLE_H

#include <libxml/xmlstring.h>

#include <memory>

#include "../store/document.h"
#include "../store/xml_text.h"

struct QVL_File {
  std::unique_ptr<quarvel::Document> document;
  SDL_RWops* stream = nullptr;  // the caller's, never closed

  // Sets the value under key and saves; false when the key or value cannot
  // round-trip (nothing changed) or the save failed (the value stays in memory).
  bool store(const xmlChar* key, const xmlChar* value);

  // The text under key, or null when the key cannot round-trip.
  quarvel::XmlText read(const xmlChar* key);
};

#endif
