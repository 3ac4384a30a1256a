/*
 * quarvel.h: a persistent key/value configuration store kept as an XML
 * document in a caller-supplied SDL_RWops stream.
 *
 * Values are strings, 32-bit integers and doubles addressed by key paths of
 * slash-separated names ("video/width"). Every successful change is written
 * through to the stream before the setter returns.
 *
 * Texts are NUL-terminated UTF-8 (libxml2's xmlChar). The caller owns the
 * stream, which must outlive every handle opened on it; the library never
 * closes it. A handle and its stream are used by one thread at a time;
 * different handles may be used from different threads at once.
 */
#ifndef QUARVEL_H
#define QUARVEL_H

#include <libxml/xmlmemory.h> /* xmlFree, for the texts of QVL_GetString */
#include <libxml/xmlstring.h>

#include "SDL_rwops.h"
#include "SDL_version.h"
#include "begin_code.h"
#ifdef __cplusplus
extern "C" {
#endif

/** Major version of the header this program was compiled against. */
#define QVL_MAJOR_VERSION 0
/** Minor version of the header this program was compiled against. */
#define QVL_MINOR_VERSION 0
/** Patch level of the header this program was compiled against. */
#define QVL_PATCHLEVEL 1

/** Fills the SDL_version pointed to by X with the version of this header. */
#define QVL_VERSION(X)              \
  {                                 \
    (X)->major = QVL_MAJOR_VERSION; \
    (X)->minor = QVL_MINOR_VERSION; \
    (X)->patch = QVL_PATCHLEVEL;    \
  }

/** An open configuration: made by QVL_LoadRW, released by QVL_Free. Opaque. */
typedef struct QVL_File QVL_File;

/**
 * Returns the version of the linked library: a constant record owned by the
 * library, the same address on every call, never to be freed or written.
 */
extern DECLSPEC const SDL_version* SDLCALL QVL_Linked_Version(void);

/**
 * Opens the configuration held in src, reading from its current position up to
 * its end or its first NUL byte. An empty stream (nothing, or only XML
 * whitespace) receives a new document. The root element is renamed "Quarvel"
 * and the document is written back from offset 0 (a refused write is not an
 * error). Returns a new handle, or NULL when src is NULL, cannot be read, holds
 * something that is not a well-formed document, or memory runs out; the stream
 * is then left as it was. The caller keeps src and frees the handle with
 * QVL_Free.
 */
extern DECLSPEC QVL_File* SDLCALL QVL_LoadRW(SDL_RWops* src);

/**
 * Releases file and everything it holds. Writes nothing and leaves the stream
 * open where the last operation left it. NULL is allowed and ignored.
 */
extern DECLSPEC void SDLCALL QVL_Free(QVL_File* file);

/**
 * Stores the text value under key and writes the whole document to the stream.
 * Returns 0 once the stream holds it, or -1 when an argument is NULL, the key
 * or value cannot be stored, or the write failed (the value is then kept in
 * memory and written by the next successful change).
 */
extern DECLSPEC int SDLCALL QVL_SetString(QVL_File* file, const xmlChar* key, const xmlChar* value);

/** Stores value as decimal text under key; results as QVL_SetString. */
extern DECLSPEC int SDLCALL QVL_SetInteger(QVL_File* file, const xmlChar* key, Sint32 value);

/**
 * Stores value under key in exponent form ("6.400000e+02"), with more digits
 * only when needed to read back the same double; results as QVL_SetString.
 */
extern DECLSPEC int SDLCALL QVL_SetDouble(QVL_File* file, const xmlChar* key, double value);

/**
 * Returns the text under key: the attribute, else the text of the child element
 * of that name (a missing one is added to the document in memory and reads as
 * the empty text). Returns NULL when an argument is NULL, the key cannot be
 * stored, or memory runs out. The caller frees the result with xmlFree.
 */
extern DECLSPEC xmlChar* SDLCALL QVL_GetString(QVL_File* file, const xmlChar* key);

/**
 * Reads the text under key as QVL_GetString does and converts its numeric prefix
 * (0 when there is none; saturated at the 32-bit limits) into *value. Returns 0,
 * or -1 with *value untouched when an argument is NULL, the key cannot be
 * stored, or memory runs out.
 */
extern DECLSPEC int SDLCALL QVL_GetInteger(QVL_File* file, const xmlChar* key, Sint32* value);

/**
 * Reads the text under key as QVL_GetString does and converts its numeric prefix
 * (0 when there is none) into *value. Returns 0, or -1 with *value untouched
 * when an argument is NULL, the key cannot be stored, or memory runs out.
 */
extern DECLSPEC int SDLCALL QVL_GetDouble(QVL_File* file, const xmlChar* key, double* value);

#ifdef __cplusplus
}
#endif
#include "close_code.h"

#endif /* QUARVEL_H */
