#include "call_scope.h"

#include <libxml/globals.h>
#include <libxml/parser.h>

namespace quarvel {

namespace {

void ignoreGeneric(void*, const char*, ...) {}
void ignoreStructured(void*, xmlErrorPtr) {}

}  // namespace

CallScope::CallScope() noexcept {
  // A function-local static is initialised exactly once, even when threads race.
  static const bool initialised = (xmlInitParser(), true);
  (void)initialised;
  // Both are per-thread in libxml2, so this changes nothing for other threads.
  generic_ = xmlGenericError;
  genericContext_ = xmlGenericErrorContext;
  structured_ = xmlStructuredError;
  structuredContext_ = xmlStructuredErrorContext;
  xmlSetGenericErrorFunc(nullptr, ignoreGeneric);
  xmlSetStructuredErrorFunc(nullptr, ignoreStructured);
}

CallScope::~CallScope() {
  xmlSetStructuredErrorFunc(structuredContext_, structured_);
  xmlSetGenericErrorFunc(genericContext_, generic_);
}

}  // namespace quarvel
