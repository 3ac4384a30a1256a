/**
 * \file quarvel.h
 * \brief A persistent key/value configuration store kept as an XML document
 * in a caller-supplied SDL stream (SDL_RWops, or SDL3's SDL_IOStream), in a
 * file of an SDL3 SDL_Storage, or in a file of its own.
 *
 * Values are strings, 32-bit integers and doubles addressed by key paths of
 * slash-separated names ("video/width"). Every successful change is written
 * through to the stream before the setter returns, except inside a batch
 * (QVL_BeginBatch), whose changes are saved together, all or none.
 *
 * Texts are NUL-terminated UTF-8 (libxml2's xmlChar; for SDL3, char).
 *
 * Each function's comment is its contract: its arguments, its result and what
 * it changes. The rules they share are written once, in the manual
 * (docs/manual.md), under these sections:
 *
 * - "Flavours: SDL 1.2, SDL 2 and SDL3": which build this header is. The SDL3
 *   build's copy defines QVL_SDL3 before this text; there QVL_LoadIO,
 *   QVL_Version and QVL_LoadStorage take the place of QVL_LoadRW and
 *   QVL_Linked_Version, and the functions answer as SDL3's do ("The SDL3
 *   flavour"). The types below say what each flavour's compiler sees.
 * - "Guarantees": what a stream holds after a save, a failed save or a crash,
 *   and threads (a handle is used by one thread at a time).
 * - "Settings files" (QVL_Load) and "Storage containers" (QVL_LoadStorage):
 *   the same for those places.
 * - "Errors": the text QVL_GetError (and, for SDL3, SDL_GetError()) gives
 *   after a call failed.
 */
#ifndef QUARVEL_H
#define QUARVEL_H

#ifdef QVL_SDL3
#include <SDL3/SDL_filesystem.h> /* SDL_EnumerationResult */
#include <SDL3/SDL_iostream.h>
#include <SDL3/SDL_stdinc.h> /* bool, Sint32, SDL_free */
#include <SDL3/SDL_storage.h>
#include <SDL3/SDL_version.h>
#else
#include <libxml/xmlmemory.h> /* xmlFree, for the texts of QVL_GetString */
#include <libxml/xmlstring.h>

#include "SDL_rwops.h"
#include "SDL_version.h"
#endif

/**
 * Marks a function the shared library exports (or, on Windows, imports).
 * QVL_STATIC, defined by a static library's CMake package and pkg-config
 * file, leaves the Windows marks out: its functions come from no DLL.
 */
#if (defined(_WIN32) || defined(__CYGWIN__)) && defined(QVL_STATIC)
#define QVL_DECLSPEC
#elif defined(_WIN32) || defined(__CYGWIN__)
#ifdef QUARVEL_BUILDING
#define QVL_DECLSPEC __declspec(dllexport)
#else
#define QVL_DECLSPEC __declspec(dllimport)
#endif
#elif defined(__GNUC__) && __GNUC__ >= 4
#define QVL_DECLSPEC __attribute__((visibility("default")))
#else
#define QVL_DECLSPEC
#endif

/** The calling convention of every exported function. */
#if defined(_WIN32) && !defined(__GNUC__)
#define QVL_CALL __cdecl
#elif defined(_WIN32) && defined(__i386__)
#define QVL_CALL __attribute__((cdecl))
#else
#define QVL_CALL
#endif

#ifdef __cplusplus
extern "C" {
#endif

/*
 * The version's numbers, QVL_MAJOR_VERSION, QVL_MINOR_VERSION and
 * QVL_MICRO_VERSION (SDL3) or QVL_PATCHLEVEL, are defined before this text by
 * the copy of this header that a build makes and installs, from the project's
 * version.
 */
#ifndef QVL_MAJOR_VERSION
#error "include the quarvel.h a build of Quarvel makes or installs, not the one of its sources"
#endif
#ifdef QVL_SDL3
/** The version of this header as one number: SDL_VERSIONNUM(major, minor, micro). */
#define QVL_VERSION SDL_VERSIONNUM(QVL_MAJOR_VERSION, QVL_MINOR_VERSION, QVL_MICRO_VERSION)

/** True when this header's version is at least X.Y.Z. */
#define QVL_VERSION_ATLEAST(X, Y, Z)                                                      \
  ((QVL_MAJOR_VERSION >= (X)) && (QVL_MAJOR_VERSION > (X) || QVL_MINOR_VERSION >= (Y)) && \
   (QVL_MAJOR_VERSION > (X) || QVL_MINOR_VERSION > (Y) || QVL_MICRO_VERSION >= (Z)))
#else
/** True when this header's version is at least X.Y.Z. */
#define QVL_VERSION_ATLEAST(X, Y, Z)                                                      \
  ((QVL_MAJOR_VERSION >= (X)) && (QVL_MAJOR_VERSION > (X) || QVL_MINOR_VERSION >= (Y)) && \
   (QVL_MAJOR_VERSION > (X) || QVL_MINOR_VERSION > (Y) || QVL_PATCHLEVEL >= (Z)))

/** Fills the SDL_version pointed to by X with the version of this header. */
#define QVL_VERSION(X)              \
  {                                 \
    (X)->major = QVL_MAJOR_VERSION; \
    (X)->minor = QVL_MINOR_VERSION; \
    (X)->patch = QVL_PATCHLEVEL;    \
  }
#endif

/**
 * An open configuration: made by QVL_LoadRW (QVL_LoadIO for SDL3) or QVL_Load,
 * released by QVL_Free. Opaque.
 *
 * \since 0.1.0
 */
typedef struct QVL_File QVL_File;

/**
 * Why the last call that failed on this thread failed.
 *
 * One line of UTF-8 without a newline, naming the object and then the cause:
 * "settings.xml:3:7: <libxml2's message>" or "line 3, column 7: ..." for a
 * document that does not parse, "key \"a//b\": empty component",
 * "value for \"video/width\": not valid UTF-8 at byte 3",
 * "settings.xml: rename: No space left on device", "stream: short write (12
 * of 80 bytes taken)", "QVL_SetString: key is NULL", "out of memory". The
 * texts are for people: their wording may change in any release, so programs
 * must not parse them.
 *
 * Each thread has its own text: no lock is taken, and a failure allocates
 * nothing to set it. A call that succeeds leaves it as it was, so check a
 * function's result first and read the text only after a failure.
 *
 * \returns the text, owned by the library and valid on this thread until its
 *          next failed call or QVL_ClearError; "" when no call failed on this
 *          thread since it began or since QVL_ClearError. Never NULL. Cannot
 *          fail.
 *
 * \since 0.3.0
 */
extern QVL_DECLSPEC const char* QVL_CALL QVL_GetError(void);

/**
 * Empties this thread's error text: QVL_GetError gives "" until a call fails.
 *
 * \since 0.3.0
 */
extern QVL_DECLSPEC void QVL_CALL QVL_ClearError(void);

#ifdef QVL_SDL3
/**
 * The version of the linked library.
 *
 * \returns SDL_VERSIONNUM(major, minor, micro) of the library (compare
 *          QVL_VERSION, the header's); safe from any thread. Cannot fail.
 *
 * \since 0.2.0
 */
extern QVL_DECLSPEC int QVL_CALL QVL_Version(void);

/**
 * Opens the configuration held in an SDL3 stream.
 *
 * Reads and writes as QVL_LoadRW does, through SDL3's functions: a read that
 * gives no bytes ends the content only when SDL_GetIOStatus reports the end of
 * the stream (SDL_IO_STATUS_EOF); any other status is a read error, so a
 * stream that fails to read is never taken for an empty one. Every save is
 * flushed with SDL_FlushIO. A stream from SDL_IOFromFile opened for appending
 * is refused.
 *
 * \param src the stream; with closeio false the caller keeps it, and it must
 *            outlive the handle.
 * \param closeio true to hand the stream to the library: QVL_Free closes it
 *            with SDL_CloseIO, and so does QVL_LoadIO when it fails.
 * \returns a new handle to release with QVL_Free, or NULL when src is NULL,
 *          cannot be read, holds something that is not a well-formed document,
 *          writes only at its end, or memory runs out; the stream is then left
 *          as it was (and closed, with closeio true). QVL_GetError and
 *          SDL_GetError() say why (libxml2's message with its line and column
 *          for a document that does not parse).
 *
 * \since 0.2.0
 */
extern QVL_DECLSPEC QVL_File* QVL_CALL QVL_LoadIO(SDL_IOStream* src, bool closeio);

/**
 * Opens the configuration kept in a file of an SDL storage container (from
 * SDL_OpenUserStorage, SDL_OpenFileStorage or SDL_OpenStorage).
 *
 * Waits for nothing: a storage that SDL_StorageReady does not report ready
 * is refused, to be tried again once it is. A missing file gives an empty
 * configuration; the file is made by the first successful set, and nothing
 * is written at open, by reads or by refused sets. An existing file is read
 * whole, up to its first NUL byte (zero code unit in UTF-16).
 *
 * Every save writes the whole document to a temporary file beside the file
 * and renames it over the file; a failed write or rename fails the set, the
 * stored file is left as it was, and the value stays in memory for the next
 * successful change to write. What a crash or a power loss leaves depends on
 * the storage: docs/manual.md, "Storage containers".
 *
 * No lock and no merge: a storage container belongs to one program. A second
 * handle on the same file writes its own document over what the first saved.
 *
 * \param storage the storage container; the caller keeps it open until
 *                QVL_Free has returned, and closes it (SDL_CloseStorage,
 *                which commits the writes on some platforms).
 * \param path the file's path in the storage, UTF-8 with '/' between
 *             folders; its folder must exist.
 * \returns a new handle to release with QVL_Free, or NULL when storage or
 *          path is NULL, the storage is not ready, path names no file (a
 *          folder, or ends with '/'), the file cannot be read, holds
 *          something that is not a well-formed document, or memory runs out;
 *          call SDL_GetError() for more information. Nothing is written then.
 *
 * \since 0.3.0
 */
extern QVL_DECLSPEC QVL_File* QVL_CALL QVL_LoadStorage(SDL_Storage* storage, const char* path);
#else
/**
 * The version of the linked library.
 *
 * \returns a constant record owned by the library, the same address on every
 *          call, never to be freed or written; safe from any thread. Cannot
 *          fail.
 *
 * \since 0.1.0
 */
extern QVL_DECLSPEC const SDL_version* QVL_CALL QVL_Linked_Version(void);

/**
 * Opens the configuration held in a stream.
 *
 * The stream is read from offset 0, wherever it stands, up to its end or its
 * first NUL byte (its first zero code unit in UTF-16). The document may be in
 * any encoding its byte order mark or declaration names (UTF-8 when neither
 * does). An empty stream (nothing, or only XML whitespace) gets a new
 * document. The root element is renamed "Quarvel" and the document is written
 * back from offset 0 in UTF-8; a refused write is not an error. Host settings
 * of libxml2 (entity substitution, DTD loading, validation, the serializer's
 * indentation) change nothing.
 *
 * \param src the stream; the caller keeps it, and it must outlive the handle.
 * \returns a new handle to release with QVL_Free, or NULL when src is NULL,
 *          cannot be read, holds something that is not a well-formed document,
 *          writes only at its end (an SDL 2 stdio stream opened for
 *          appending), or memory runs out; the stream is then left as it was,
 *          and QVL_GetError says why (libxml2's message with its line and
 *          column for a document that does not parse).
 *
 * \since 0.1.0
 */
extern QVL_DECLSPEC QVL_File* QVL_CALL QVL_LoadRW(SDL_RWops* src);
#endif

/**
 * Opens the configuration kept in a file of its own, which the library
 * replaces atomically on every save.
 *
 * A missing file gives an empty configuration; the file is made (mode 0666
 * less the umask) by the first successful set. An existing regular file is
 * read whole. Nothing is written at open, by reads or by refused sets. Opens
 * and reads never wait for another writer; a save waits at most 2 seconds
 * for another writer's lock, then fails. Reads answer from the handle's
 * document as of its open, its last save or its last QVL_Refresh. How a save
 * replaces the file, keeps other writers' values and what a failed save
 * leaves: docs/manual.md, "Settings files" and "Guarantees".
 *
 * A relative name is resolved against the working folder once, here: a later
 * change of folder does not change the file the handle saves to (failure
 * texts give the name as the program gave it).
 *
 * \param file the file's name, UTF-8.
 * \returns a new handle, which owns what it opens, to release with QVL_Free;
 *          or NULL when file is NULL, names something other than a regular
 *          file (a directory, FIFO or device: found without blocking), cannot
 *          be read, holds something that is not a well-formed document, or
 *          memory runs out, or when the working folder of a relative name
 *          is gone. The file is then left as it was, and
 *          QVL_GetError says why (for a document that does not parse,
 *          libxml2's message after the file's name, line and column). A
 *          read-only file or directory gives a handle whose setters fail.
 *
 * \since 0.1.0
 */
extern QVL_DECLSPEC QVL_File* QVL_CALL QVL_Load(const char* file);

/**
 * Releases a handle and everything it holds. Writes nothing and leaves the
 * stream open where the last operation left it (for SDL3, closes it when the
 * handle was opened with closeio true; a storage stays open, the caller's).
 *
 * \param file the handle; NULL is allowed and ignored.
 *
 * \since 0.1.0
 */
extern QVL_DECLSPEC void QVL_CALL QVL_Free(QVL_File* file);

/*
 * In the SDL3 flavour the functions below answer as SDL3's own do (true on
 * success, SDL_GetError() saying why a call failed), with SDL's rules for its
 * per-thread error text: the manual's "The SDL3 flavour" and its "Threads"
 * guarantee.
 */

/**
 * The result of a call that succeeds or fails. SDL3: bool, true on success;
 * SDL 1.2 and SDL 2: int, 0 on success and -1 on failure. On failure
 * QVL_GetError (and, for SDL3, SDL_GetError()) says why.
 *
 * \since 0.3.0
 */
#ifdef QVL_SDL3
typedef bool QVL_Result;
#else
typedef int QVL_Result;
#endif

/**
 * A NUL-terminated UTF-8 text the program passes (a key, a value, a section).
 * SDL3: const char *; SDL 1.2 and SDL 2: const xmlChar * (libxml2's unsigned
 * char).
 *
 * \since 0.3.0
 */
#ifdef QVL_SDL3
typedef const char* QVL_Text;
#else
typedef const xmlChar* QVL_Text;
#endif

/**
 * A NUL-terminated UTF-8 text the library hands out, which the caller owns
 * and frees: SDL3: char *, freed with SDL_free; SDL 1.2 and SDL 2: xmlChar *,
 * freed with xmlFree.
 *
 * \since 0.3.0
 */
#ifdef QVL_SDL3
typedef char* QVL_OwnText;
#else
typedef xmlChar* QVL_OwnText;
#endif

/**
 * A yes-or-no answer: SDL3: bool; SDL 1.2 and SDL 2: int (1 or 0, and -1
 * where a call that fails answers too, as QVL_Exists).
 *
 * \since 0.3.0
 */
#ifdef QVL_SDL3
typedef bool QVL_Answer;
#else
typedef int QVL_Answer;
#endif

/**
 * What a callback of QVL_EnumerateKeys answers. SDL3: SDL_EnumerationResult,
 * as SDL_EnumerateDirectory's callbacks do (SDL_ENUM_CONTINUE to go on,
 * SDL_ENUM_SUCCESS to stop with QVL_EnumerateKeys returning true,
 * SDL_ENUM_FAILURE to stop with it returning false); SDL 1.2 and SDL 2: int,
 * 0 to go on and anything else to stop.
 *
 * \since 0.3.0
 */
#ifdef QVL_SDL3
typedef SDL_EnumerationResult QVL_EnumerateAnswer;
#else
typedef int QVL_EnumerateAnswer;
#endif

/**
 * Stores a text under a key and writes the whole document to where the
 * handle keeps it.
 *
 * A stream has been handed the bytes before the call succeeds (SDL3: flushed
 * with SDL_FlushIO; SDL 1.2 and SDL 2: a seek after the write flushes C stdio
 * buffers). After a failed write a stream holds the last complete document
 * again, and the value stays in memory for the next successful change to
 * write. A stream that put the bytes elsewhere than at offset 0 (one that
 * appends) is written no more by this handle. On a handle from QVL_Load the
 * call succeeds once the file is replaced and flushed to the disk, and the
 * save waits at most 2 seconds for another writer's lock before it fails; on
 * failure the file is as it was (or, when only the directory's flush after
 * the rename failed, holds the new document) and the value stays in memory
 * for the next save. A storage's file (SDL3) has been replaced.
 *
 * \param file the handle.
 * \param key slash-separated XML names without colons, none of them "xmlns".
 * \param value UTF-8 text of characters XML 1.0 allows.
 * \returns success once it is stored; failure when an argument is NULL, the
 *          key or value cannot be stored, or the write failed, with the
 *          reason (which argument, which rule the key or value breaks, or
 *          what the stream or file refused).
 *
 * \since 0.1.0 (SDL3: 0.3.0)
 */
extern QVL_DECLSPEC QVL_Result QVL_CALL QVL_SetString(QVL_File* file, QVL_Text key, QVL_Text value);

/**
 * Stores an integer as decimal text under a key.
 *
 * \param file the handle.
 * \param key as for QVL_SetString.
 * \param value the number.
 * \returns as QVL_SetString.
 *
 * \since 0.1.0 (SDL3: 0.3.0)
 */
extern QVL_DECLSPEC QVL_Result QVL_CALL QVL_SetInteger(QVL_File* file, QVL_Text key, Sint32 value);

/**
 * Stores a double under a key in exponent form ("6.400000e+02"), with more
 * digits only when needed to read back the same double.
 *
 * \param file the handle.
 * \param key as for QVL_SetString.
 * \param value the number; infinities and NaN included.
 * \returns as QVL_SetString.
 *
 * \since 0.1.0 (SDL3: 0.3.0)
 */
extern QVL_DECLSPEC QVL_Result QVL_CALL QVL_SetDouble(QVL_File* file, QVL_Text key, double value);

/**
 * Reads the text under a key: the attribute, else the text of the child
 * element of that name (a missing one is added to the document in memory and
 * reads as the empty text).
 *
 * \param file the handle.
 * \param key as for QVL_SetString.
 * \returns a new text the caller frees (SDL3: with SDL_free; SDL 1.2 and
 *          SDL 2: with xmlFree), or NULL when an argument is NULL, the key
 *          cannot be stored, or memory runs out, with the reason.
 *
 * \since 0.1.0 (SDL3: 0.3.0)
 */
extern QVL_DECLSPEC QVL_OwnText QVL_CALL QVL_GetString(QVL_File* file, QVL_Text key);

/**
 * Reads the text under a key as QVL_GetString does and converts its numeric
 * prefix (0 when there is none; saturated at the 32-bit limits).
 *
 * \param file the handle.
 * \param key as for QVL_SetString.
 * \param value receives the number; untouched on failure.
 * \returns success, or failure when an argument is NULL, the key cannot be
 *          stored, or memory runs out, with the reason.
 *
 * \since 0.1.0 (SDL3: 0.3.0)
 */
extern QVL_DECLSPEC QVL_Result QVL_CALL QVL_GetInteger(QVL_File* file, QVL_Text key, Sint32* value);

/**
 * Reads the text under a key as QVL_GetString does and converts its numeric
 * prefix (0 when there is none).
 *
 * \param file the handle.
 * \param key as for QVL_SetString.
 * \param value receives the number; untouched on failure.
 * \returns as QVL_GetInteger.
 *
 * \since 0.1.0 (SDL3: 0.3.0)
 */
extern QVL_DECLSPEC QVL_Result QVL_CALL QVL_GetDouble(QVL_File* file, QVL_Text key, double* value);

/**
 * Removes what a key names and saves, as a set does: everything a read of the
 * key could find, the value's attributes of that name and every child element
 * of that name with everything inside it (a section, or a value kept as
 * element text), with the whitespace the layout put beside it. Creates
 * nothing. Afterwards QVL_Exists of the key answers no.
 *
 * \param file the handle.
 * \param key as for QVL_SetString.
 * \returns success when it was removed or was not there; failure when an
 *          argument is NULL, the key cannot be stored, the document type
 *          gives the attribute a default (nothing is changed then), or the
 *          save could not be made (nothing is removed then, in the store or
 *          in memory: the next save keeps the key), with the reason.
 *
 * \since 0.2.0 (SDL3: 0.3.0)
 */
extern QVL_DECLSPEC QVL_Result QVL_CALL QVL_Remove(QVL_File* file, QVL_Text key);

/**
 * Tells whether a read of a key would find an attribute or an element.
 * Creates nothing and writes nothing.
 *
 * SDL3: a bool, as in SDL3, so that `if (QVL_Exists(file, "video/width"))`
 * means what it says (the other flavours' -1 for a refused key would count as
 * found there). A refused key (or a NULL argument) answers false with an
 * error text; a key that is simply not there answers false and leaves SDL's
 * error text alone, so that a program that must tell the two apart calls
 * SDL_ClearError() first and reads SDL_GetError() after.
 *
 * \param file the handle.
 * \param key as for QVL_SetString.
 * \returns SDL3: true when it would, false when it would not or the call
 *          failed. SDL 1.2 and SDL 2: 1 when it would, 0 when it would not,
 *          -1 when an argument is NULL or the key cannot be stored, with the
 *          reason.
 *
 * \since 0.2.0 (SDL3: 0.3.0)
 */
extern QVL_DECLSPEC QVL_Answer QVL_CALL QVL_Exists(QVL_File* file, QVL_Text key);

/**
 * The callback of QVL_EnumerateKeys.
 *
 * \param userdata what the caller passed to QVL_EnumerateKeys.
 * \param name a value's or a section's name, owned by the library for the
 *             length of the call.
 * \param is_section true (1) for a section, false (0) for a value.
 * \returns whether to go on: see QVL_EnumerateAnswer.
 *
 * \since 0.2.0 (SDL3: 0.3.0)
 */
typedef QVL_EnumerateAnswer(QVL_CALL* QVL_EnumerateCallback)(void* userdata, QVL_Text name,
                                                             QVL_Answer is_section);

/**
 * Calls a callback for each value and each subsection directly under a
 * section: the values (attributes) first, in document order, then the child
 * elements, each name once. An element is a section unless it holds only
 * text (a value kept as element text). Namespace declarations, and names
 * that are no key component, are left out. Creates nothing and writes
 * nothing. While it runs, every call on the same handle from the callback
 * fails; a QVL_Free from it takes effect when it returns.
 *
 * \param file the handle.
 * \param section a key naming a section; "" or "/" for the root.
 * \param callback called once per name until it asks to stop.
 * \param userdata passed to callback.
 * \returns success when every name was given (SDL3: or the callback returned
 *          SDL_ENUM_SUCCESS; SDL 1.2 and SDL 2: or the callback stopped it);
 *          failure when an argument is NULL, the section key cannot be
 *          stored, the section is missing, the handle is already busy, or
 *          (SDL3) the callback returned SDL_ENUM_FAILURE, with the reason:
 *          after SDL_ENUM_FAILURE SDL_GetError() holds what the callback left
 *          there, as after SDL_EnumerateDirectory.
 *
 * \since 0.2.0 (SDL3: 0.3.0)
 */
extern QVL_DECLSPEC QVL_Result QVL_CALL QVL_EnumerateKeys(QVL_File* file, QVL_Text section,
                                                          QVL_EnumerateCallback callback,
                                                          void* userdata);

/**
 * Starts a batch of changes on a handle, which saves them all at once or not
 * at all: a settings screen's "Apply".
 *
 * Until QVL_CommitBatch or QVL_DiscardBatch ends it, the sets and removals of
 * the handle change its document in memory only, and every read, existence
 * check and enumeration on the handle sees them. Each set or removal is
 * checked as outside a batch: one the library refuses (a bad key, a value
 * that is not valid UTF-8 or that the document type would change, a key the
 * document type gives a default) fails alone, changes nothing, and leaves the
 * batch open with its other changes. Freeing the handle with a batch open
 * discards the batch and writes nothing.
 *
 * \param file the handle.
 * \returns success; failure when file is NULL or a batch is already open on
 *          it, with the reason.
 *
 * \since 0.3.0
 */
extern QVL_DECLSPEC QVL_Result QVL_CALL QVL_BeginBatch(QVL_File* file);

/**
 * Ends the batch by saving all its changes in one save.
 *
 * A stream is written once, as after a set; a storage's file (SDL3) is
 * replaced once. On a handle from QVL_Load the save is one save of a set:
 * one lock (waiting at most 2 seconds), one merge with another writer's
 * changes (that writer's document with every change of this handle set in
 * it, the batch's in the order they were made, so that this handle wins for
 * the keys both changed and other keys stay), one temporary file, flushed,
 * one rename. A batch that changed nothing saves nothing.
 *
 * All or nothing: when the save fails (a full disk, a read-only directory,
 * another writer's lock held past the bound, a stream that refuses the
 * write, a document that would not read back), what is stored is left
 * exactly as it was, a process killed before the save's rename leaves the old
 * file, and the handle's document is as it was before QVL_BeginBatch: the
 * batch's changes are gone from memory too (when the save had read another
 * writer's newer file, the handle's document is that file with this handle's
 * changes from before the batch, as after QVL_Refresh). The one exception is
 * a settings file whose directory could not be flushed after the rename: the
 * file then holds the batch, which stands in memory too, and the call fails
 * as a set does. Either way the batch has ended.
 *
 * \param file the handle.
 * \returns success once the batch is stored; failure when file is NULL, no
 *          batch is open, or the save failed, with the reason.
 *
 * \since 0.3.0
 */
extern QVL_DECLSPEC QVL_Result QVL_CALL QVL_CommitBatch(QVL_File* file);

/**
 * Ends the batch by taking all its changes back: the handle's document is
 * exactly as before QVL_BeginBatch (the next save writes the same bytes as
 * if the batch had never begun), sections that reads inside the batch added
 * included. Writes nothing.
 *
 * \param file the handle.
 * \returns success; failure when file is NULL or no batch is open, with the
 *          reason.
 *
 * \since 0.3.0
 */
extern QVL_DECLSPEC QVL_Result QVL_CALL QVL_DiscardBatch(QVL_File* file);

/**
 * Brings a handle up to date with what is stored now, when another writer
 * changed it: a settings file another process replaced (QVL_Load), a
 * storage's file (SDL3), a stream whose bytes changed from offset 0. The
 * handle's document becomes the stored one with the handle's own unsaved
 * changes set in it again, the rule a save follows: for a key both changed,
 * this handle's unsaved value wins; values this handle has saved are the
 * stored ones now, other writers' included. Writes nothing: the stored
 * document stays as it is and a missing file is not made. A settings file
 * that is gone or holds nothing brings nothing in: the handle keeps its
 * document, which its next save writes whole (on a settings file
 * the first save or refresh of a handle removes temporary files that crashed
 * saves left, as the start of a save does).
 *
 * Cheap when nothing changed: on a settings file the checks a save makes
 * (the lock, waiting at most 2 seconds, and the file's identity, size and
 * time), with no read; a stream is read again from offset 0 and compared
 * with what the handle last wrote there; a storage's file is read again.
 *
 * \param file the handle.
 * \returns success; failure when file is NULL, a batch is open on the
 *          handle, or what is stored cannot be read or is not a well-formed
 *          document (the handle's document is then as it was), with the
 *          reason.
 *
 * \since 0.3.0
 */
extern QVL_DECLSPEC QVL_Result QVL_CALL QVL_Refresh(QVL_File* file);

/*
 * Reading settings. The reads below are how a program reads its settings:
 * one call gives the stored value when there is a well-formed one, and the
 * default otherwise, and nothing is added to the document or written,
 * whatever the key. QVL_GetString, QVL_GetInteger and QVL_GetDouble remain,
 * as they were, for programs written against them.
 *
 * Each number read takes the whole stored text, in one of these forms only,
 * the same in every locale: no blanks around it, no '+', no prefix read
 * alone, no hexadecimal.
 * - integers: an optional '-' and decimal digits, within the type's range;
 * - doubles: an optional '-', digits, optionally '.' and digits, optionally
 *   'e' or 'E', an optional sign and digits ("640", "0.5", "1e3",
 *   "6.400000e+02"), a finite number that does not read as zero unless it
 *   is one; and "inf", "-inf", "nan" and "-nan", as QVL_SetDouble writes the
 *   infinities and NaN;
 * - booleans: "true", "false", "1" and "0".
 * A stored text that is none of these is refused: *value is the default and
 * the call fails, with an error text naming the key, the text found and why
 * ('key "video/width": "abc" is not an integer').
 */

/**
 * Stores a boolean under a key as "true" or "false".
 *
 * \param file the handle.
 * \param key as for QVL_SetString.
 * \param value the value; SDL 1.2 and SDL 2: any nonzero int is true.
 * \returns as QVL_SetString.
 *
 * \since 0.3.0
 */
extern QVL_DECLSPEC QVL_Result QVL_CALL QVL_SetBoolean(QVL_File* file, QVL_Text key,
                                                       QVL_Answer value);

/**
 * Stores a 64-bit integer as decimal text under a key.
 *
 * \param file the handle.
 * \param key as for QVL_SetString.
 * \param value the number.
 * \returns as QVL_SetString.
 *
 * \since 0.3.0
 */
extern QVL_DECLSPEC QVL_Result QVL_CALL QVL_SetInteger64(QVL_File* file, QVL_Text key,
                                                         Sint64 value);

/**
 * Reads the text stored under a key, or a default when there is none. Adds
 * nothing and writes nothing.
 *
 * A key finds what QVL_GetString's finds (the attribute, else the text of the
 * child element of that name, a default of the document type included); a
 * missing section or value is no failure and gives the default.
 *
 * \param file the handle.
 * \param key as for QVL_SetString.
 * \param default_value the text to copy when nothing is stored under key.
 * \returns a new copy of the stored text or of default_value, which the
 *          caller frees (SDL3: with SDL_free; SDL 1.2 and SDL 2: with
 *          xmlFree); NULL only when an argument is NULL, the key cannot be
 *          stored, or memory runs out, with the reason.
 *
 * \since 0.3.0
 */
extern QVL_DECLSPEC QVL_OwnText QVL_CALL QVL_ReadString(QVL_File* file, QVL_Text key,
                                                        QVL_Text default_value);

/**
 * Reads the integer stored under a key, or a default when there is none or
 * the stored text is refused (the manual's "Reading settings" lists the forms
 * each type takes). Adds nothing and writes nothing.
 *
 * \param file the handle.
 * \param key as for QVL_SetString.
 * \param default_value the number when no well-formed one is stored.
 * \param value receives the stored number or default_value, always (unless
 *              it is NULL).
 * \returns success when a well-formed number is stored or nothing is stored
 *          under key; failure, with *value the default, when the stored text
 *          is not a decimal integer or is out of range (the error text names
 *          the key, the text and why), an argument is NULL or the key cannot
 *          be stored.
 *
 * \since 0.3.0
 */
extern QVL_DECLSPEC QVL_Result QVL_CALL QVL_ReadInteger(QVL_File* file, QVL_Text key,
                                                        Sint32 default_value, Sint32* value);

/**
 * Reads the 64-bit integer stored under a key, or a default, as
 * QVL_ReadInteger does.
 *
 * \param file the handle.
 * \param key as for QVL_SetString.
 * \param default_value the number when no well-formed one is stored.
 * \param value receives the stored number or default_value, always.
 * \returns as QVL_ReadInteger.
 *
 * \since 0.3.0
 */
extern QVL_DECLSPEC QVL_Result QVL_CALL QVL_ReadInteger64(QVL_File* file, QVL_Text key,
                                                          Sint64 default_value, Sint64* value);

/**
 * Reads the double stored under a key, or a default, as QVL_ReadInteger
 * does; QVL_SetDouble's texts read back as the same double.
 *
 * \param file the handle.
 * \param key as for QVL_SetString.
 * \param default_value the number when no well-formed one is stored.
 * \param value receives the stored number or default_value, always.
 * \returns as QVL_ReadInteger.
 *
 * \since 0.3.0
 */
extern QVL_DECLSPEC QVL_Result QVL_CALL QVL_ReadDouble(QVL_File* file, QVL_Text key,
                                                       double default_value, double* value);

/**
 * Reads the boolean stored under a key ("true", "false", "1" or "0"), or a
 * default, as QVL_ReadInteger does.
 *
 * \param file the handle.
 * \param key as for QVL_SetString.
 * \param default_value the value when no well-formed one is stored.
 * \param value receives the stored value or default_value, always; SDL 1.2
 *              and SDL 2: 1 or 0 (a nonzero default gives 1).
 * \returns as QVL_ReadInteger.
 *
 * \since 0.3.0
 */
extern QVL_DECLSPEC QVL_Result QVL_CALL QVL_ReadBoolean(QVL_File* file, QVL_Text key,
                                                        QVL_Answer default_value,
                                                        QVL_Answer* value);

#ifdef __cplusplus
}
#endif

#if defined(__cplusplus) && !defined(QVL_SDL3)
#include <cstddef>
#include <type_traits>

/*
 * C++ programs of the SDL 1.2 and SDL 2 flavours pass texts as const char *
 * (string literals, std::string::c_str()): these inline overloads take them
 * and call the exported functions above, whose names and types stay the same.
 * A function with two texts takes either kind, or nullptr, for each. They are
 * templates over the character type, so that a NULL or nullptr where xmlChar
 * texts go still means the exported function alone, as before.
 */
extern "C++" {
/* The text a character type C gives: char's, as libxml2's xmlChar. */
template <typename C>
using QVL_CharText = typename std::enable_if<std::is_same<C, char>::value, const xmlChar*>::type;

/* Two texts, K and V, either of which is char and neither another type. */
template <typename K, typename V>
using QVL_CharTexts =
    typename std::enable_if<(std::is_same<K, char>::value || std::is_same<K, xmlChar>::value) &&
                                (std::is_same<V, char>::value || std::is_same<V, xmlChar>::value) &&
                                !(std::is_same<K, xmlChar>::value &&
                                  std::is_same<V, xmlChar>::value),
                            const xmlChar*>::type;

template <typename C>
inline const xmlChar* QVL_Xml(const C* text) {
  return reinterpret_cast<const xmlChar*>(text);
}

template <typename C, typename = QVL_CharText<C> >
inline int QVL_SetInteger(QVL_File* file, const C* key, Sint32 value) {
  return QVL_SetInteger(file, QVL_Xml(key), value);
}
template <typename C, typename = QVL_CharText<C> >
inline int QVL_SetDouble(QVL_File* file, const C* key, double value) {
  return QVL_SetDouble(file, QVL_Xml(key), value);
}
template <typename K, typename V, typename = QVL_CharTexts<K, V> >
inline int QVL_SetString(QVL_File* file, const K* key, const V* value) {
  return QVL_SetString(file, QVL_Xml(key), QVL_Xml(value));
}
template <typename C, typename = QVL_CharText<C> >
inline int QVL_SetString(QVL_File* file, std::nullptr_t key, const C* value) {
  return QVL_SetString(file, static_cast<const xmlChar*>(key), QVL_Xml(value));
}
template <typename C, typename = QVL_CharText<C> >
inline int QVL_SetString(QVL_File* file, const C* key, std::nullptr_t value) {
  return QVL_SetString(file, QVL_Xml(key), static_cast<const xmlChar*>(value));
}
template <typename C, typename = QVL_CharText<C> >
inline xmlChar* QVL_GetString(QVL_File* file, const C* key) {
  return QVL_GetString(file, QVL_Xml(key));
}
template <typename C, typename = QVL_CharText<C> >
inline int QVL_GetInteger(QVL_File* file, const C* key, Sint32* value) {
  return QVL_GetInteger(file, QVL_Xml(key), value);
}
template <typename C, typename = QVL_CharText<C> >
inline int QVL_GetDouble(QVL_File* file, const C* key, double* value) {
  return QVL_GetDouble(file, QVL_Xml(key), value);
}
template <typename C, typename = QVL_CharText<C> >
inline int QVL_Remove(QVL_File* file, const C* key) {
  return QVL_Remove(file, QVL_Xml(key));
}
template <typename C, typename = QVL_CharText<C> >
inline int QVL_Exists(QVL_File* file, const C* key) {
  return QVL_Exists(file, QVL_Xml(key));
}
template <typename C, typename = QVL_CharText<C> >
inline int QVL_EnumerateKeys(QVL_File* file, const C* section, QVL_EnumerateCallback callback,
                             void* userdata) {
  return QVL_EnumerateKeys(file, QVL_Xml(section), callback, userdata);
}
template <typename C, typename = QVL_CharText<C> >
inline int QVL_SetBoolean(QVL_File* file, const C* key, int value) {
  return QVL_SetBoolean(file, QVL_Xml(key), value);
}
template <typename C, typename = QVL_CharText<C> >
inline int QVL_SetInteger64(QVL_File* file, const C* key, Sint64 value) {
  return QVL_SetInteger64(file, QVL_Xml(key), value);
}
template <typename K, typename V, typename = QVL_CharTexts<K, V> >
inline xmlChar* QVL_ReadString(QVL_File* file, const K* key, const V* default_value) {
  return QVL_ReadString(file, QVL_Xml(key), QVL_Xml(default_value));
}
template <typename C, typename = QVL_CharText<C> >
inline xmlChar* QVL_ReadString(QVL_File* file, std::nullptr_t key, const C* default_value) {
  return QVL_ReadString(file, static_cast<const xmlChar*>(key), QVL_Xml(default_value));
}
template <typename C, typename = QVL_CharText<C> >
inline xmlChar* QVL_ReadString(QVL_File* file, const C* key, std::nullptr_t default_value) {
  return QVL_ReadString(file, QVL_Xml(key), static_cast<const xmlChar*>(default_value));
}
template <typename C, typename = QVL_CharText<C> >
inline int QVL_ReadInteger(QVL_File* file, const C* key, Sint32 default_value, Sint32* value) {
  return QVL_ReadInteger(file, QVL_Xml(key), default_value, value);
}
template <typename C, typename = QVL_CharText<C> >
inline int QVL_ReadInteger64(QVL_File* file, const C* key, Sint64 default_value, Sint64* value) {
  return QVL_ReadInteger64(file, QVL_Xml(key), default_value, value);
}
template <typename C, typename = QVL_CharText<C> >
inline int QVL_ReadDouble(QVL_File* file, const C* key, double default_value, double* value) {
  return QVL_ReadDouble(file, QVL_Xml(key), default_value, value);
}
template <typename C, typename = QVL_CharText<C> >
inline int QVL_ReadBoolean(QVL_File* file, const C* key, int default_value, int* value) {
  return QVL_ReadBoolean(file, QVL_Xml(key), default_value, value);
}
}
#endif

#endif /* QUARVEL_H */
