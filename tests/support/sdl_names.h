/*
 * The tests are written with SDL 1.2 and SDL 2's names and conventions:
 * SDL_RWops, SDL_RWFromMem, SDL_RWclose, RW_SEEK_SET, QVL_LoadRW; 0 or -1
 * from the setters, the number getters, QVL_Remove and QVL_EnumerateKeys,
 * 1, 0 or -1 from QVL_Exists; xmlChar texts, QVL_GetString's freed with
 * xmlFree, and callbacks answering 0 to go on. In the SDL3 build they stand
 * for SDL3's: the stream names through SDL's own table of old names,
 * QVL_LoadRW for QVL_LoadIO with the caller keeping the stream, and each
 * value function for a wrapper that passes char texts and maps the bool it
 * gets back, so that the same tests run on every flavour. The wrappers also
 * hold SDL3 to its word that every failure sets SDL's error text: a failure
 * that leaves it empty answers -2, which no test expects. C and C++. Include
 * after quarvel.h.
 */
#ifndef QUARVEL_TESTS_SDL_NAMES_H
#define QUARVEL_TESTS_SDL_NAMES_H

#include "quarvel.h"

#ifdef QVL_SDL3
#ifndef SDL_ENABLE_OLD_NAMES
#define SDL_ENABLE_OLD_NAMES
#endif
#include <SDL3/SDL_error.h>
#include <SDL3/SDL_oldnames.h>
#include <libxml/xmlmemory.h>
#include <libxml/xmlstring.h>
#include <string.h>

#define QVL_LoadRW(src) QVL_LoadIO((src), false)

/* The callback the tests write: 0 to go on, anything else to stop. */
typedef int (*QVL_TestEnumerateCallback)(void* userdata, const xmlChar* name, int is_section);

static inline const char* qvl_test_chars(const xmlChar* text) { return (const char*)text; }

/* What a call that answered ok gives as 0 or -1 (-2: failed without a text). */
static inline int qvl_test_result(bool ok) {
  if (ok) return 0;
  return *SDL_GetError() ? -1 : -2;
}

static inline int qvl_test_SetString(QVL_File* file, const xmlChar* key, const xmlChar* value) {
  SDL_ClearError();
  return qvl_test_result(QVL_SetString(file, qvl_test_chars(key), qvl_test_chars(value)));
}

static inline int qvl_test_SetInteger(QVL_File* file, const xmlChar* key, Sint32 value) {
  SDL_ClearError();
  return qvl_test_result(QVL_SetInteger(file, qvl_test_chars(key), value));
}

static inline int qvl_test_SetDouble(QVL_File* file, const xmlChar* key, double value) {
  SDL_ClearError();
  return qvl_test_result(QVL_SetDouble(file, qvl_test_chars(key), value));
}

/* A copy the caller frees with xmlFree; NULL as QVL_GetString's NULL, or
   when the copy cannot be made (xmlMalloc, which, unlike xmlStrdup, prints
   nothing when it fails). The out-of-memory sweeps fail one allocation at a
   time: a copy of the tests' own that fails is tried once more, so that only
   the library's own failures reach the test. */
static inline xmlChar* qvl_test_GetString(QVL_File* file, const xmlChar* key) {
  char* text = QVL_GetString(file, qvl_test_chars(key));
  xmlChar* copy;
  size_t size;
  if (!text) return NULL;
  size = strlen(text) + 1;
  copy = (xmlChar*)xmlMalloc(size);
  if (!copy) copy = (xmlChar*)xmlMalloc(size);
  if (copy) memcpy(copy, text, size);
  SDL_free(text);
  return copy;
}

static inline int qvl_test_GetInteger(QVL_File* file, const xmlChar* key, Sint32* value) {
  SDL_ClearError();
  return qvl_test_result(QVL_GetInteger(file, qvl_test_chars(key), value));
}

static inline int qvl_test_GetDouble(QVL_File* file, const xmlChar* key, double* value) {
  SDL_ClearError();
  return qvl_test_result(QVL_GetDouble(file, qvl_test_chars(key), value));
}

static inline int qvl_test_Remove(QVL_File* file, const xmlChar* key) {
  SDL_ClearError();
  return qvl_test_result(QVL_Remove(file, qvl_test_chars(key)));
}

/* 1 when found; 0 when not, which leaves SDL's error text empty; -1 when
   refused, with a text. */
static inline int qvl_test_Exists(QVL_File* file, const xmlChar* key) {
  SDL_ClearError();
  if (QVL_Exists(file, qvl_test_chars(key))) return 1;
  return *SDL_GetError() ? -1 : 0;
}

struct qvl_test_enumeration {
  QVL_TestEnumerateCallback callback;
  void* userdata;
};

static inline SDL_EnumerationResult QVL_CALL qvl_test_forward(void* userdata, const char* name,
                                                              bool is_section) {
  const struct qvl_test_enumeration* enumeration = (const struct qvl_test_enumeration*)userdata;
  return enumeration->callback(enumeration->userdata, (const xmlChar*)name, is_section ? 1 : 0) == 0
             ? SDL_ENUM_CONTINUE
             : SDL_ENUM_SUCCESS;
}

/* A NULL callback is passed on as NULL. */
static inline int qvl_test_EnumerateKeys(QVL_File* file, const xmlChar* section,
                                         QVL_TestEnumerateCallback callback, void* userdata) {
  struct qvl_test_enumeration enumeration;
  enumeration.callback = callback;
  enumeration.userdata = userdata;
  SDL_ClearError();
  return qvl_test_result(QVL_EnumerateKeys(file, qvl_test_chars(section),
                                           callback ? qvl_test_forward : NULL, &enumeration));
}

static inline int qvl_test_BeginBatch(QVL_File* file) {
  SDL_ClearError();
  return qvl_test_result(QVL_BeginBatch(file));
}

static inline int qvl_test_CommitBatch(QVL_File* file) {
  SDL_ClearError();
  return qvl_test_result(QVL_CommitBatch(file));
}

static inline int qvl_test_DiscardBatch(QVL_File* file) {
  SDL_ClearError();
  return qvl_test_result(QVL_DiscardBatch(file));
}

static inline int qvl_test_Refresh(QVL_File* file) {
  SDL_ClearError();
  return qvl_test_result(QVL_Refresh(file));
}

#define QVL_BeginBatch qvl_test_BeginBatch
#define QVL_CommitBatch qvl_test_CommitBatch
#define QVL_DiscardBatch qvl_test_DiscardBatch
#define QVL_Refresh qvl_test_Refresh

static inline int qvl_test_SetBoolean(QVL_File* file, const xmlChar* key, int value) {
  SDL_ClearError();
  return qvl_test_result(QVL_SetBoolean(file, qvl_test_chars(key), value != 0));
}

static inline int qvl_test_SetInteger64(QVL_File* file, const xmlChar* key, Sint64 value) {
  SDL_ClearError();
  return qvl_test_result(QVL_SetInteger64(file, qvl_test_chars(key), value));
}

/* A copy the caller frees with xmlFree, made as qvl_test_GetString's. */
static inline xmlChar* qvl_test_ReadString(QVL_File* file, const xmlChar* key,
                                           const xmlChar* default_value) {
  char* text = QVL_ReadString(file, qvl_test_chars(key), qvl_test_chars(default_value));
  xmlChar* copy;
  size_t size;
  if (!text) return NULL;
  size = strlen(text) + 1;
  copy = (xmlChar*)xmlMalloc(size);
  if (!copy) copy = (xmlChar*)xmlMalloc(size);
  if (copy) memcpy(copy, text, size);
  SDL_free(text);
  return copy;
}

static inline int qvl_test_ReadInteger(QVL_File* file, const xmlChar* key, Sint32 default_value,
                                       Sint32* value) {
  SDL_ClearError();
  return qvl_test_result(QVL_ReadInteger(file, qvl_test_chars(key), default_value, value));
}

static inline int qvl_test_ReadInteger64(QVL_File* file, const xmlChar* key, Sint64 default_value,
                                         Sint64* value) {
  SDL_ClearError();
  return qvl_test_result(QVL_ReadInteger64(file, qvl_test_chars(key), default_value, value));
}

static inline int qvl_test_ReadDouble(QVL_File* file, const xmlChar* key, double default_value,
                                      double* value) {
  SDL_ClearError();
  return qvl_test_result(QVL_ReadDouble(file, qvl_test_chars(key), default_value, value));
}

/* The bool read, as 1 or 0 in *value (left alone when value is NULL). */
static inline int qvl_test_ReadBoolean(QVL_File* file, const xmlChar* key, int default_value,
                                       int* value) {
  bool read = false;
  int result;
  SDL_ClearError();
  result = qvl_test_result(
      QVL_ReadBoolean(file, qvl_test_chars(key), default_value != 0, value ? &read : NULL));
  if (value) *value = read ? 1 : 0;
  return result;
}

#define QVL_SetBoolean qvl_test_SetBoolean
#define QVL_SetInteger64 qvl_test_SetInteger64
#define QVL_ReadString qvl_test_ReadString
#define QVL_ReadInteger qvl_test_ReadInteger
#define QVL_ReadInteger64 qvl_test_ReadInteger64
#define QVL_ReadDouble qvl_test_ReadDouble
#define QVL_ReadBoolean qvl_test_ReadBoolean
#define QVL_SetString qvl_test_SetString
#define QVL_SetInteger qvl_test_SetInteger
#define QVL_SetDouble qvl_test_SetDouble
#define QVL_GetString qvl_test_GetString
#define QVL_GetInteger qvl_test_GetInteger
#define QVL_GetDouble qvl_test_GetDouble
#define QVL_Remove qvl_test_Remove
#define QVL_Exists qvl_test_Exists
#define QVL_EnumerateKeys qvl_test_EnumerateKeys
#endif

#endif
