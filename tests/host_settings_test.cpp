// libxml2 defaults that a host program may have changed for its own parsing
// and saving change nothing the library reads or writes, and are the
// program's again once each call returns.
#include <gtest/gtest.h>
#include <libxml/globals.h>
#include <libxml/parser.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <random>
#include <string>

#include "helpers.h"
#include "test_stream.h"

// The defaults are deprecated from libxml2 2.12 on, but programs still set them.
#if defined(__GNUC__)
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#endif

namespace {

struct HostSetting {
  const char* name;
  std::function<void()> set;
  std::function<bool()> stillSet;
};

const char* const kTabs = "\t";

const HostSetting kHostSettings[] = {
    {"xmlSubstituteEntitiesDefault(1)", [] { xmlSubstituteEntitiesDefault(1); },
     [] { return xmlSubstituteEntitiesDefaultValue == 1; }},
    {"xmlDoValidityCheckingDefaultValue", [] { xmlDoValidityCheckingDefaultValue = 1; },
     [] { return xmlDoValidityCheckingDefaultValue == 1; }},
    {"xmlLoadExtDtdDefaultValue",
     [] { xmlLoadExtDtdDefaultValue = XML_DETECT_IDS | XML_COMPLETE_ATTRS; },
     [] { return xmlLoadExtDtdDefaultValue == (XML_DETECT_IDS | XML_COMPLETE_ATTRS); }},
    {"xmlKeepBlanksDefault(0)", [] { xmlKeepBlanksDefault(0); },
     [] { return xmlKeepBlanksDefaultValue == 0; }},
    {"xmlPedanticParserDefault(1)", [] { xmlPedanticParserDefault(1); },
     [] { return xmlPedanticParserDefaultValue == 1; }},
    {"xmlIndentTreeOutput", [] { xmlIndentTreeOutput = 0; },
     [] { return xmlIndentTreeOutput == 0; }},
    {"xmlSaveNoEmptyTags", [] { xmlSaveNoEmptyTags = 1; }, [] { return xmlSaveNoEmptyTags == 1; }},
    {"xmlTreeIndentString", [] { xmlTreeIndentString = kTabs; },
     [] { return xmlTreeIndentString == kTabs; }},
};

// A hand-written document with blanks, an empty element and a DTD default,
// opened, changed and read, missing keys included; returns what the stream holds.
std::string scenario() {
  TestStream stream(
      "<!DOCTYPE r [<!ATTLIST r lang CDATA \"en\">]>\n"
      "<r>\n  <video width=\"640\"></video>\n  <audio/>\n</r>\n");
  FilePtr file = open(stream.rw());
  if (!file) return "open failed";
  QVL_SetInteger(file.get(), x("video/height"), 480);
  QVL_SetString(file.get(), x("player/name"), x("Ann"));
  const auto lang = getString(file.get(), "lang");
  const auto missing = getString(file.get(), "audio/mode/level");
  QVL_SetDouble(file.get(), x("audio/volume"), 0.5);
  return stream.bytes() + "|" + lang.value_or("null") + "|" + missing.value_or("null");
}

class HostSettings : public testing::Test {
 protected:
  void SetUp() override {
    // What the library does with libxml2's own defaults.
    expected_ = scenario();
    // A file of this test's own: other test programs may run at the same time.
    secret_ = testing::TempDir() + "quarvel_host_settings_secret_" +
              std::to_string(std::random_device()());
    std::ofstream(secret_) << "top secret";
  }
  void TearDown() override {
    // Back to libxml2's defaults for the tests that follow.
    xmlSubstituteEntitiesDefault(0);
    xmlDoValidityCheckingDefaultValue = 0;
    xmlLoadExtDtdDefaultValue = 0;
    xmlKeepBlanksDefault(1);
    xmlPedanticParserDefault(0);
    xmlIndentTreeOutput = 1;
    xmlSaveNoEmptyTags = 0;
    xmlTreeIndentString = "  ";
    std::remove(secret_.c_str());
  }

  std::string expected_;
  std::string secret_;
};

TEST_F(HostSettings, NoHostDefaultChangesWhatIsReadOrWritten) {
  ASSERT_NE(expected_.find("lang"), std::string::npos);
  for (const HostSetting& setting : kHostSettings) {
    SCOPED_TRACE(setting.name);
    TearDown();
    std::ofstream(secret_) << "top secret";
    setting.set();
    EXPECT_EQ(scenario(), expected_);
    // An external entity is neither loaded nor substituted.
    TestStream stream("<!DOCTYPE r [<!ENTITY x SYSTEM \"file://" + secret_ +
                      "\">]>\n<r><v>&x;</v></r>\n");
    FilePtr file = open(stream.rw());
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(getString(file.get(), "v"), "");
    EXPECT_EQ(stream.bytes().find("top secret"), std::string::npos);
    // The program's value is still in place after every call.
    EXPECT_TRUE(setting.stillSet());
  }
}

}  // namespace
