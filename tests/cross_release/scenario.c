/*
 * scenario FILE: one fixed run of the public interface on a new file: values of
 * every type at several depths on an empty stream, then a reopen that reads
 * them back, overwrites some, shrinks one, adds sections and reads a missing
 * key. The file it leaves must hold the same bytes whichever libxml2 release
 * the library runs on. Exits 1, naming the step, when a call fails or a value
 * reads back wrong.
 */
#include <math.h>
#include <stdio.h>
#include <string.h>

#include "quarvel.h"
#include "sdl_names.h" /* SDL3: the SDL 2 names below stand for SDL3's */

static int failures = 0;

static void check(int ok, const char* what) {
  if (!ok) {
    fprintf(stderr, "scenario: %s failed\n", what);
    ++failures;
  }
}

static void set_text(QVL_File* file, const char* key, const char* value) {
  check(QVL_SetString(file, BAD_CAST key, BAD_CAST value) == 0, key);
}

static void set_integer(QVL_File* file, const char* key, Sint32 value) {
  check(QVL_SetInteger(file, BAD_CAST key, value) == 0, key);
}

static void set_double(QVL_File* file, const char* key, double value) {
  check(QVL_SetDouble(file, BAD_CAST key, value) == 0, key);
}

static void expect_text(QVL_File* file, const char* key, const char* value) {
  xmlChar* text = QVL_GetString(file, BAD_CAST key);
  check(text && strcmp((const char*)text, value) == 0, key);
  xmlFree(text);
}

static void expect_integer(QVL_File* file, const char* key, Sint32 value) {
  Sint32 read = 0;
  check(QVL_GetInteger(file, BAD_CAST key, &read) == 0 && read == value, key);
}

static void expect_double(QVL_File* file, const char* key, double value) {
  double read = 0;
  check(QVL_GetDouble(file, BAD_CAST key, &read) == 0 && memcmp(&read, &value, sizeof read) == 0,
        key);
}

/* Markup characters, the blanks XML normalises in attributes, and text beyond
   ASCII (two, three and four UTF-8 bytes). */
static const char kMarkup[] = "Ann <\"Lee\"> & 'co'";
static const char kBlanks[] = "tab\there\nline\r\nend";
static const char kWide[] = "Gr\303\274\303\237e \346\274\242\345\255\227 \360\237\230\200";
static const char kLong[] =
    "a value long enough that replacing it with a short one makes the document shorter "
    "than the bytes the file already holds, so that the save pads them with blanks";

static void first_run(QVL_File* file) {
  set_text(file, "player/name", kMarkup);
  set_integer(file, "video/width", 1280);
  set_integer(file, "video/height", -720);
  set_double(file, "volume", 0.5);
  set_double(file, "audio/music/gain", 1.0 / 3.0);
  set_double(file, "audio/limit", 1e300);
  set_double(file, "audio/ceiling", HUGE_VAL);
  set_text(file, "text/blanks", kBlanks);
  set_text(file, "text/wide", kWide);
  set_text(file, "a/b/c/d/e/f", "deep");
  set_integer(file, "a/b/c/d/least", -2147483647 - 1);
  set_text(file, "player/long", kLong);
}

static void second_run(QVL_File* file) {
  expect_text(file, "player/name", kMarkup);
  expect_integer(file, "video/width", 1280);
  expect_integer(file, "video/height", -720);
  expect_double(file, "volume", 0.5);
  expect_double(file, "audio/music/gain", 1.0 / 3.0);
  expect_double(file, "audio/limit", 1e300);
  expect_double(file, "audio/ceiling", HUGE_VAL);
  expect_text(file, "text/blanks", kBlanks);
  expect_text(file, "text/wide", kWide);
  expect_text(file, "a/b/c/d/e/f", "deep");
  expect_integer(file, "a/b/c/d/least", -2147483647 - 1);
  expect_text(file, "player/long", kLong);
  set_integer(file, "video/width", 640);
  set_text(file, "player/long", "short");
  set_double(file, "volume", 0.25);
  set_text(file, "later/section/key", "added after the reopen");
  /* A missing key's elements reach the stream with the next change. */
  expect_text(file, "missing/value", "");
  set_integer(file, "last", 1);
}

static int run(const char* path, const char* mode, void (*steps)(QVL_File*)) {
  SDL_RWops* rw = SDL_RWFromFile(path, mode);
  QVL_File* file;
  if (!rw) {
    fprintf(stderr, "scenario: cannot open %s\n", path);
    return -1;
  }
  file = QVL_LoadRW(rw);
  check(file != NULL, "QVL_LoadRW");
  if (file) steps(file);
  QVL_Free(file);
  SDL_RWclose(rw);
  return 0;
}

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: scenario FILE\n");
    return 2;
  }
  if (run(argv[1], "w+b", first_run) != 0 || run(argv[1], "r+b", second_run) != 0) return 1;
  return failures ? 1 : 0;
}
