// What every exported call runs inside: libxml2 initialised once for the
// process, and its reports silenced for the length of the call.
#ifndef QUARVEL_INTERFACE_CALL_SCOPE_H
#define QUARVEL_INTERFACE_CALL_SCOPE_H

#include <libxml/xmlerror.h>

namespace quarvel {

class CallScope {
 public:
  // Initialises libxml2 on first use, from any thread, then sends this
  // thread's libxml2 reports nowhere.
  CallScope() noexcept;
  // Gives the caller's report handlers back.
  ~CallScope();
  CallScope(const CallScope&) = delete;
  CallScope& operator=(const CallScope&) = delete;

 private:
  // This thread's handler slots, looked up once: each lookup of a per-thread
  // libxml2 global costs a call and a thread check.
  xmlGenericErrorFunc* generic_;
  void** genericContext_;
  xmlStructuredErrorFunc* structured_;
  void** structuredContext_;
  // What they held before the call.
  xmlGenericErrorFunc savedGeneric_;
  void* savedGenericContext_;
  xmlStructuredErrorFunc savedStructured_;
  void* savedStructuredContext_;
};

}  // namespace quarvel

#endif
