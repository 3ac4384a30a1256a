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
  // All four are per-thread in libxml2, so this changes nothing for other
  // threads. Setting the slots directly is what xmlSetGenericErrorFunc and
  // xmlSetStructuredErrorFunc do with a non-null handler.
  generic_ = &xmlGenericError;
  genericContext_ = &xmlGenericErrorContext;
  structured_ = &xmlStructuredError;
  structuredContext_ = &xmlStructuredErrorContext;
  savedGeneric_ = *generic_;
  savedGenericContext_ = *genericContext_;
  savedStructured_ = *structured_;
  savedStructuredContext_ = *structuredContext_;
  *generic_ = ignoreGeneric;
  *genericContext_ = nullptr;
  *structured_ = ignoreStructured;
  *structuredContext_ = nullptr;
}

CallScope::~CallScope() {
  *structuredContext_ = savedStructuredContext_;
  *structured_ = savedStructured_;
  *genericContext_ = savedGenericContext_;
  *generic_ = savedGeneric_;
}

}  // namespace quarvel
