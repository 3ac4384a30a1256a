#include "libxml2_settings.h"

#include <libxml/globals.h>
#include <libxml/parser.h>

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

}  // namespace

bool CallScope::initialiseOnce() noexcept {
  // A function-local static is initialised once, even when threads race.
  static const bool initialised = (xmlInitParser(), true);
  return initialised;
}

template <typename T>
CallScope::Setting<T> CallScope::replace(T* slot, T value) noexcept {
  Setting<T> setting{slot, *slot};
  *slot = value;
  return setting;
}

template <typename T>
void CallScope::restore(const Setting<T>& setting) noexcept {
  *setting.slot = setting.saved;
}

// Every slot is this thread's own in libxml2, so nothing changes for other
// threads. Setting the handler slots directly is what xmlSetGenericErrorFunc
// and xmlSetStructuredErrorFunc do with a non-null handler.
CallScope::CallScope() noexcept
    : initialised_(initialiseOnce()),
      genericSlot_(&xmlGenericError),
      savedGeneric_(*genericSlot_),
      genericContext_(replace<void*>(&xmlGenericErrorContext, nullptr)),
      structured_(replace<xmlStructuredErrorFunc>(&xmlStructuredError, ignoreStructured)),
      structuredContext_(replace<void*>(&xmlStructuredErrorContext, nullptr)),
      // The parser defaults: entities kept as references, no external DTD, no
      // validation, blanks kept, no pedantic warnings.
      substituteEntities_(replace(&xmlSubstituteEntitiesDefaultValue, 0)),
      loadExternalDtd_(replace(&xmlLoadExtDtdDefaultValue, 0)),
      validate_(replace(&xmlDoValidityCheckingDefaultValue, 0)),
      keepBlanks_(replace(&xmlKeepBlanksDefaultValue, 1)),
      pedantic_(replace(&xmlPedanticParserDefaultValue, 0)),
      warnings_(replace(&xmlGetWarningsDefaultValue, 0)),
      // The serializer's: two-space indentation, empty elements as <a/>.
      indentOutput_(replace(&xmlIndentTreeOutput, 1)),
      noEmptyTags_(replace(&xmlSaveNoEmptyTags, 0)),
      indentString_(replace<const char*>(&xmlTreeIndentString, "  ")) {
  *genericSlot_ = ignoreGeneric;
}

CallScope::~CallScope() {
  restore(indentString_);
  restore(noEmptyTags_);
  restore(indentOutput_);
  restore(warnings_);
  restore(pedantic_);
  restore(keepBlanks_);
  restore(validate_);
  restore(loadExternalDtd_);
  restore(substituteEntities_);
  restore(structuredContext_);
  restore(structured_);
  restore(genericContext_);
  *genericSlot_ = savedGeneric_;
}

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
  if (error && (error->level == XML_ERR_FATAL || error->code == XML_ERR_NO_MEMORY))
    static_cast<ReportWatch*>(context)->failed_ = true;
}

}  // namespace quarvel
