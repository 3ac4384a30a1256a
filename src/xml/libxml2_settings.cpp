#include "xml/libxml2_settings.h"

#include <libxml/globals.h>
#include <libxml/parser.h>

#include <cctype>
#include <cstdio>
#include <cstring>

#include "errors/failure.h"

// From 2.12 the per-thread defaults are deprecated in favour of parser
// options, but they still steer parsers and the serializer that a program may
// have set; they are the only way to put them back.
#if defined(__GNUC__)
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#endif

namespace quarvel {

namespace {

void ignoreGeneric(void*, const char*, ...) {}
void ignoreStructured(void*, ErrorRecord) {}

// libxml2 tells a program how to lift some of its limits ("use
// XML_PARSE_HUGE option", "see xmlCtxtSetMaxAmplification"); the library
// keeps them, so its texts say that a limit was reached instead.
void replaceAdvice(char* message, std::size_t size) {
  char* advice = nullptr;
  for (const char* name : {"XML_PARSE_HUGE", "xmlCtxtSetMaxAmplification"}) {
    if (char* found = std::strstr(message, name); found && (!advice || found < advice))
      advice = found;
  }
  if (!advice) return;
  // Back over the word that asks ("use", "try", "see") and what separates it.
  char* cut = advice;
  while (cut > message && cut[-1] == ' ') --cut;
  while (cut > message && std::isalpha(static_cast<unsigned char>(cut[-1]))) --cut;
  while (cut > message && (cut[-1] == ' ' || cut[-1] == ',' || cut[-1] == '(')) --cut;
  std::snprintf(cut, size - static_cast<std::size_t>(cut - message), "%s",
                " (a limit of libxml2 the library keeps)");
}

}  // namespace

bool CallScope::initialiseOnce() noexcept {
  // A function-local static is initialised once, even when threads race.
  static const bool initialised = (xmlInitParser(), true);
  return initialised;
}

// Every slot is this thread's own in libxml2, so nothing changes for other
// threads. Setting the handler slots directly is what xmlSetGenericErrorFunc
// and xmlSetStructuredErrorFunc do with a non-null handler; the contexts are
// left as they are, since only the handlers set here receive them, and they
// ignore them (each lookup of a slot costs a call and a thread check).
CallScope::CallScope() noexcept
    : initialised_(initialiseOnce()),
      genericSlot_(&xmlGenericError),
      savedGeneric_(*genericSlot_),
      structured_(&xmlStructuredError, ignoreStructured) {
  *genericSlot_ = ignoreGeneric;
}

CallScope::~CallScope() { *genericSlot_ = savedGeneric_; }

ParserDefaults::ParserDefaults() noexcept
    : substituteEntities_(&xmlSubstituteEntitiesDefaultValue, 0),
      loadExternalDtd_(&xmlLoadExtDtdDefaultValue, 0),
      validate_(&xmlDoValidityCheckingDefaultValue, 0),
      keepBlanks_(&xmlKeepBlanksDefaultValue, 1),
      pedantic_(&xmlPedanticParserDefaultValue, 0),
      warnings_(&xmlGetWarningsDefaultValue, 0) {}

SerializerDefaults::SerializerDefaults() noexcept
    : indentOutput_(&xmlIndentTreeOutput, 1),
      noEmptyTags_(&xmlSaveNoEmptyTags, 0),
      indentString_(&xmlTreeIndentString, "  ") {}

ReportWatch::ReportWatch() noexcept
    : slot_(&xmlStructuredError),
      contextSlot_(&xmlStructuredErrorContext),
      previous_(*slot_),
      previousContext_(*contextSlot_) {
  *slot_ = note;
  *contextSlot_ = this;
}

ReportWatch::~ReportWatch() {
  *contextSlot_ = previousContext_;
  *slot_ = previous_;
}

void ReportWatch::note(void* context, ErrorRecord error) {
  // Namespace and validity errors (level XML_ERR_ERROR) leave a document that
  // reads back as it was; a fatal error or a failed allocation may not.
  if (!error || (error->level != XML_ERR_FATAL && error->code != XML_ERR_NO_MEMORY)) return;
  auto& watch = *static_cast<ReportWatch*>(context);
  // The first report is the cause: 2.12 reports a failed allocation after
  // some limits it enforces, where none failed.
  if (!watch.failed_) {
    watch.outOfMemory_ = error->code == XML_ERR_NO_MEMORY;
    watch.line_ = error->line;
    watch.column_ = error->int2;  // the column, for the parser's reports
    std::snprintf(watch.message_, sizeof watch.message_, "%s",
                  error->message ? error->message : "not well-formed");
    replaceAdvice(watch.message_, sizeof watch.message_);
  }
  watch.failed_ = true;
}

void ReportWatch::noteFailure(const std::string* name) const {
  if (outOfMemory_) {
    fail("out of memory");
  } else if (!failed_ || !name) {
    return;
  } else if (line_ <= 0) {
    if (name->empty()) {
      fail("%s", message_);
    } else {
      fail("%s: %s", name->c_str(), message_);
    }
  } else if (name->empty()) {
    fail("line %d, column %d: %s", line_, column_, message_);
  } else {
    fail("%s:%d:%d: %s", name->c_str(), line_, column_, message_);
  }
}

}  // namespace quarvel
