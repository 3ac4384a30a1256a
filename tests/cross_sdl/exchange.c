/*
 * exchange FILE STEP...: opens FILE (created when missing) through the SDL the
 * program was built with, runs the steps in order, closes it, then reopens it
 * and checks that every value it set reads back. Built once against the SDL 1.2
 * build of the library and once against the SDL 2 build, so that each can read
 * what the other wrote.
 *
 * Steps: s:KEY=TEXT, i:KEY=INTEGER and d:KEY=DOUBLE set a value; =:KEY=TEXT
 * expects the text, #:KEY=INTEGER the integer and ~:KEY=DOUBLE the double.
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "quarvel.h"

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

/* One open, every step, one close. */
static int pass(const char* path, const struct step* steps, int count, int check) {
  SDL_RWops* rw = SDL_RWFromFile(path, "r+b");
  QVL_File* file;
  int i;
  int failed = 0;
  if (!rw) rw = SDL_RWFromFile(path, "w+b");
  if (!rw) {
    fprintf(stderr, "%s: cannot open\n", path);
    return -1;
  }
  file = QVL_LoadRW(rw);
  if (!file) {
    fprintf(stderr, "%s: not a readable configuration\n", path);
    SDL_RWclose(rw);
    return -1;
  }
  for (i = 0; i < count; ++i) {
    if (check && superseded(steps, i, count)) continue;
    if (run_step(file, &steps[i], check) != 0) {
      fprintf(stderr, "step %d (%c:%s) failed%s\n", i + 1, steps[i].kind, steps[i].key,
              check ? " after reopening" : "");
      failed = -1;
    }
  }
  QVL_Free(file);
  SDL_RWclose(rw);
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
