/*
 * Compiled as C89 with -Wpedantic -Werror: the header must not need more
 * (C99 for SDL3, whose own headers need it). The declarations below are each
 * flavour's functions in plain types, as programs were compiled against them:
 * a declaration of the header that differs from one is an error here.
 */
#include "quarvel.h"

#ifdef QVL_SDL3
/* C lets a function be declared again as long as both types are compatible, so a line that matches
   the header adds nothing. Parameter names are not part of the type: renaming key in the header
   still compiles, while returning int instead of bool does not. */
extern QVL_DECLSPEC bool QVL_CALL QVL_SetString(QVL_File* file, const char* key, const char* value);
extern QVL_DECLSPEC bool QVL_CALL QVL_SetInteger(QVL_File* file, const char* key, Sint32 value);
extern QVL_DECLSPEC bool QVL_CALL QVL_SetDouble(QVL_File* file, const char* key, double value);
/* The result is a plain char*. Returning const char* would be a different type, so adding const in
   the header stops the build here. */
extern QVL_DECLSPEC char* QVL_CALL QVL_GetString(QVL_File* file, const char* key);
extern QVL_DECLSPEC bool QVL_CALL QVL_GetInteger(QVL_File* file, const char* key, Sint32* value);
extern QVL_DECLSPEC bool QVL_CALL QVL_GetDouble(QVL_File* file, const char* key, double* value);
extern QVL_DECLSPEC bool QVL_CALL QVL_Remove(QVL_File* file, const char* key);
extern QVL_DECLSPEC bool QVL_CALL QVL_Exists(QVL_File* file, const char* key);
/* The callback's result, parameters and QVL_CALL are all part of this function's type, so changing
   any of them in the header conflicts here even if the outer parameters stay the same. */
extern QVL_DECLSPEC bool QVL_CALL QVL_EnumerateKeys(
    QVL_File* file, const char* section,
    SDL_EnumerationResult(QVL_CALL* callback)(void* userdata, const char* name, bool is_section),
    void* userdata);
extern QVL_DECLSPEC bool QVL_CALL QVL_BeginBatch(QVL_File* file);
extern QVL_DECLSPEC bool QVL_CALL QVL_CommitBatch(QVL_File* file);
extern QVL_DECLSPEC bool QVL_CALL QVL_DiscardBatch(QVL_File* file);
extern QVL_DECLSPEC bool QVL_CALL QVL_Refresh(QVL_File* file);

extern QVL_DECLSPEC bool QVL_CALL QVL_SetBoolean(QVL_File* file, const char* key, bool value);
/* The width is fixed by the signature: Sint64 here and Sint32 in QVL_SetInteger, so neither can
   take the other's type unnoticed. */
extern QVL_DECLSPEC bool QVL_CALL QVL_SetInteger64(QVL_File* file, const char* key, Sint64 value);
extern QVL_DECLSPEC char* QVL_CALL QVL_ReadString(QVL_File* file, const char* key,
                                                  const char* default_value);
extern QVL_DECLSPEC bool QVL_CALL QVL_ReadInteger(QVL_File* file, const char* key,
                                                  Sint32 default_value, Sint32* value);
extern QVL_DECLSPEC bool QVL_CALL QVL_ReadInteger64(QVL_File* file, const char* key,
                                                    Sint64 default_value, Sint64* value);
extern QVL_DECLSPEC bool QVL_CALL QVL_ReadDouble(QVL_File* file, const char* key,
                                                 double default_value, double* value);
extern QVL_DECLSPEC bool QVL_CALL QVL_ReadBoolean(QVL_File* file, const char* key,
                                                  bool default_value, bool* value);

/* A macro's body is compiled only where it is used, so the version macros are expanded here. The
   equality decides the result, 1 when the linked library reports the header's version and 0
   otherwise. */
int quarvel_c89_header_check(void) {
  return QVL_Version() == QVL_VERSION && QVL_VERSION_ATLEAST(0, 0, 0);
}
#else
/* Keys and texts are xmlChar here, which libxml2 defines as unsigned char. A pointer to it is not
   compatible with char*, so the two sets of declarations cannot be merged. */
extern QVL_DECLSPEC int QVL_CALL QVL_SetString(QVL_File* file, const xmlChar* key,
                                               const xmlChar* value);
extern QVL_DECLSPEC int QVL_CALL QVL_SetInteger(QVL_File* file, const xmlChar* key, Sint32 value);
extern QVL_DECLSPEC int QVL_CALL QVL_SetDouble(QVL_File* file, const xmlChar* key, double value);
extern QVL_DECLSPEC xmlChar* QVL_CALL QVL_GetString(QVL_File* file, const xmlChar* key);
extern QVL_DECLSPEC int QVL_CALL QVL_GetInteger(QVL_File* file, const xmlChar* key, Sint32* value);
extern QVL_DECLSPEC int QVL_CALL QVL_GetDouble(QVL_File* file, const xmlChar* key, double* value);
extern QVL_DECLSPEC int QVL_CALL QVL_Remove(QVL_File* file, const xmlChar* key);
extern QVL_DECLSPEC int QVL_CALL QVL_Exists(QVL_File* file, const xmlChar* key);
/* This callback returns int and takes is_section as int, since C89 has no bool type. */
extern QVL_DECLSPEC int QVL_CALL QVL_EnumerateKeys(
    QVL_File* file, const xmlChar* section,
    int(QVL_CALL* callback)(void* userdata, const xmlChar* name, int is_section), void* userdata);
extern QVL_DECLSPEC int QVL_CALL QVL_BeginBatch(QVL_File* file);
extern QVL_DECLSPEC int QVL_CALL QVL_CommitBatch(QVL_File* file);
extern QVL_DECLSPEC int QVL_CALL QVL_DiscardBatch(QVL_File* file);
extern QVL_DECLSPEC int QVL_CALL QVL_Refresh(QVL_File* file);

extern QVL_DECLSPEC int QVL_CALL QVL_SetBoolean(QVL_File* file, const xmlChar* key, int value);
extern QVL_DECLSPEC int QVL_CALL QVL_SetInteger64(QVL_File* file, const xmlChar* key, Sint64 value);
extern QVL_DECLSPEC xmlChar* QVL_CALL QVL_ReadString(QVL_File* file, const xmlChar* key,
                                                     const xmlChar* default_value);
extern QVL_DECLSPEC int QVL_CALL QVL_ReadInteger(QVL_File* file, const xmlChar* key,
                                                 Sint32 default_value, Sint32* value);
extern QVL_DECLSPEC int QVL_CALL QVL_ReadInteger64(QVL_File* file, const xmlChar* key,
                                                   Sint64 default_value, Sint64* value);
extern QVL_DECLSPEC int QVL_CALL QVL_ReadDouble(QVL_File* file, const xmlChar* key,
                                                double default_value, double* value);
/* The result is written through an int*, so the caller's variable must be an int; a pointer to a
   one-byte flag would not match. */
extern QVL_DECLSPEC int QVL_CALL QVL_ReadBoolean(QVL_File* file, const xmlChar* key,
                                                 int default_value, int* value);

/* QVL_VERSION fills a structure here instead of yielding a value. Only major and minor are
   compared: a 1.2.3 header with a 1.2.5 library gives 1, with a 1.3.0 library 0. */
int quarvel_c89_header_check(void) {
  /* C89 wants a block's declarations ahead of its statements, so both variables come before
     QVL_VERSION, which must in turn fill compiled before it is read. */
  SDL_version compiled;
  const SDL_version* linked = QVL_Linked_Version();
  QVL_VERSION(&compiled);
  return compiled.major == linked->major && compiled.minor == linked->minor &&
         QVL_VERSION_ATLEAST(0, 0, 0);
}
#endif
