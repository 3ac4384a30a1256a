// Random sequences of the reads with a default, for the checks that reads
// change nothing: on a stream (tests/reads_test.cpp) and on a settings file
// (tests/files/reads_file_test.cpp).
#ifndef QUARVEL_TESTS_READ_SEQUENCES_H
#define QUARVEL_TESTS_READ_SEQUENCES_H

#include <cstddef>
#include <random>
#include <string>
#include <vector>

#include "helpers.h"

// A document with values of every kind, as attributes and as element text,
// and a section that is empty: what the reads walk through.
inline const std::string kReadsDocument = kDeclaration +
                                          "<Quarvel volume=\"5.000000e-01\" on=\"true\">\n"
                                          "  <video width=\"640\" height=\"abc\"/>\n"
                                          "  <player><name>Ann</name></player>\n"
                                          "  <empty/>\n"
                                          "</Quarvel>\n";

// Makes count reads of keys that are stored, malformed, missing under
// existing sections and under missing ones, deep and refused, of every type,
// and answers how many of them failed.
inline int readAtRandom(QVL_File* file, unsigned seed, int count) {
  static const std::vector<std::string> keys = {
      "volume",          "on",           "video/width", "video/height",   "player/name",
      "player",          "empty/x",      "empty",       "audio/volume",   "a/b/c/d",
      "video/depth",     "missing",      "a//b",        "video/width/x",  "player/name/first",
      "controls/invert", "/video/width", "xmlns",       "net/seed/value", "Quarvel"};
  std::mt19937 random(seed);
  int failed = 0;
  for (int i = 0; i < count; ++i) {
    const xmlChar* key = x(keys[random() % keys.size()]);
    switch (random() % 5) {
      case 0: {
        xmlChar* text = QVL_ReadString(file, key, x("default"));
        if (!text) ++failed;
        xmlFree(text);
        break;
      }
      case 1: {
        Sint32 value = 0;
        failed += QVL_ReadInteger(file, key, 1, &value) != 0;
        break;
      }
      case 2: {
        Sint64 value = 0;
        failed += QVL_ReadInteger64(file, key, 1, &value) != 0;
        break;
      }
      case 3: {
        double value = 0;
        failed += QVL_ReadDouble(file, key, 1, &value) != 0;
        break;
      }
      default: {
        int value = 0;
        failed += QVL_ReadBoolean(file, key, 1, &value) != 0;
        break;
      }
    }
  }
  return failed;
}

#endif
