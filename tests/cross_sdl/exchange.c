/*
 * exchange FILE STEP...: opens FILE (created when missing) through the SDL the
 * program was built with, runs the steps in order, closes it, then reopens it
 * and checks that every value it set reads back. Built against the SDL 1.2,
 * the SDL 2 and the SDL3 build of the library, so that each can read what the
 * others wrote. The SDL3 program hands its stream to the library (closeio).
 *
 * Steps: s:KEY=TEXT, i:KEY=INTEGER and d:KEY=DOUBLE set a value; =:KEY=TEXT
 * expects the text, #:KEY=INTEGER the integer and ~:KEY=DOUBLE the double.
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "quarvel.h"
#include "sdl_names.h" /* SDL3: the SDL 2 names and conventions below stand for SDL3's */

#ifdef QVL_SDL3
#define SDL_PATCHLEVEL SDL_MICRO_VERSION
#endif

struct step {
  char kind;
  char key[256];
  const char* value;
};

static int parse_step(const char* text, struct step* step) {
  const char* equals = strlen(text) > 2 ? strchr(text + 2, '=') : NULL;
  size_t length;
  if (strlen(text) < 4 || text[1] != ':' || !equals || !strchr("sid=#~", text[0])) return -1;
  length = (size_t)(equals - (text + 2));
  if (length == 0 || length >= sizeof step->key) return -1;
  step->kind = text[0];
  memcpy(step->key, text + 2, length);
  step->key[length] = '\0';
  step->value = equals + 1;
  return 0;
}

static int expect_text(QVL_File* file, const struct step* step) {
  xmlChar* text = QVL_GetString(file, BAD_CAST step->key);
  int same = text && strcmp((const char*)text, step->value) == 0;
  if (!same) {
    fprintf(stderr, "%s: read \"%s\", expected \"%s\"\n", step->key, text ? (char*)text : "(null)",
            step->value);
  }
  xmlFree(text);
  return same ? 0 : -1;
}

static int expect_integer(QVL_File* file, const struct step* step) {
  Sint32 value = 0;
  if (QVL_GetInteger(file, BAD_CAST step->key, &value) != 0 || value != atoi(step->value)) {
    fprintf(stderr, "%s: read %d, expected %s\n", step->key, (int)value, step->value);
    return -1;
  }
  return 0;
}

static int expect_double(QVL_File* file, const struct step* step) {
  double value = 0;
  if (QVL_GetDouble(file, BAD_CAST step->key, &value) != 0 || value != atof(step->value)) {
    fprintf(stderr, "%s: read %.17g, expected %s\n", step->key, value, step->value);
    return -1;
  }
  return 0;
}

/* Runs a step; a set step runs as its check when check is nonzero. */
static int run_step(QVL_File* file, const struct step* step, int check) {
  const xmlChar* key = BAD_CAST step->key;
  switch (step->kind) {
    case 's':
      if (check) return expect_text(file, step);
      return QVL_SetString(file, key, BAD_CAST step->value);
    case 'i':
      if (check) return expect_integer(file, step);
      return QVL_SetInteger(file, key, (Sint32)atoi(step->value));
    case 'd':
      if (check) return expect_double(file, step);
      return QVL_SetDouble(file, key, atof(step->value));
    case '=':
      return check ? 0 : expect_text(file, step);
    case '#':
      return check ? 0 : expect_integer(file, step);
    default:
      return check ? 0 : expect_double(file, step);
  }
}

/* A set step whose key a later set step of the same run sets again. */
static int superseded(const struct step* steps, int index, int count) {
  int i;
  for (i = index + 1; i < count; ++i) {
    if (strchr("sid", steps[i].kind) && strcmp(steps[i].key, steps[index].key) == 0) return 1;
  }
  return 0;
}

#ifndef QVL_SDL3
/* The SDL_RWops under the open handle, which the program closes. */
static SDL_RWops* current_stream;
#endif

/* Opens the file through SDL's stdio stream; NULL when it cannot. */
static QVL_File* open_file(const char* path) {
  QVL_File* file;
#ifdef QVL_SDL3
  SDL_IOStream* io = SDL_IOFromFile(path, "r+b");
  if (!io) io = SDL_IOFromFile(path, "w+b");
  if (!io) {
    fprintf(stderr, "%s: cannot open\n", path);
    return NULL;
  }
  file = QVL_LoadIO(io, true); /* closed by QVL_Free, or now if it fails */
#else
  SDL_RWops* rw = SDL_RWFromFile(path, "r+b");
  if (!rw) rw = SDL_RWFromFile(path, "w+b");
  if (!rw) {
    fprintf(stderr, "%s: cannot open\n", path);
    return NULL;
  }
  file = QVL_LoadRW(rw);
  if (file)
    current_stream = rw;
  else
    SDL_RWclose(rw);
#endif
  if (!file) fprintf(stderr, "%s: not a readable configuration\n", path);
  return file;
}

/* One open, every step, one close. */
static int pass(const char* path, const struct step* steps, int count, int check) {
  QVL_File* file = open_file(path);
  int i;
  int failed = 0;
  if (!file) return -1;
  for (i = 0; i < count; ++i) {
    if (check && superseded(steps, i, count)) continue;
    if (run_step(file, &steps[i], check) != 0) {
      fprintf(stderr, "step %d (%c:%s) failed%s\n", i + 1, steps[i].kind, steps[i].key,
              check ? " after reopening" : "");
      failed = -1;
    }
  }
  QVL_Free(file);
#ifndef QVL_SDL3
  SDL_RWclose(current_stream);
#endif
  return failed;
}

int main(int argc, char** argv) {
  struct step steps[64];
  int count = argc - 2;
  int i;
  if (argc < 3 || count > 64) {
    fprintf(stderr, "usage: exchange FILE STEP...\n");
    return 2;
  }
  for (i = 0; i < count; ++i) {
    if (parse_step(argv[i + 2], &steps[i]) != 0) {
      fprintf(stderr, "bad step: %s\n", argv[i + 2]);
      return 2;
    }
  }
  if (pass(argv[1], steps, count, 0) != 0 || pass(argv[1], steps, count, 1) != 0) return 1;
  printf("SDL %d.%d.%d: %d steps\n", SDL_MAJOR_VERSION, SDL_MINOR_VERSION, SDL_PATCHLEVEL, count);
  return 0;
}
