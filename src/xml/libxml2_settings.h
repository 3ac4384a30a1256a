// What the library takes from libxml2 for every call: the limits of what
// libxml2 reads back on every supported release, the settings each parse and
// save run with whatever a host program set, and the silencing of its
// reports. Workarounds of one release's fault stay beside the code they guard
// (a parse's checks in document.cpp, an element's copies in element.cpp), each
// naming its release.
#ifndef QUARVEL_XML_LIBXML2_SETTINGS_H
#define QUARVEL_XML_LIBXML2_SETTINGS_H

#include <libxml/parserInternals.h>
#include <libxml/xmlerror.h>
#include <libxml/xmlversion.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace quarvel {

// Longest element or attribute name libxml2 reads back, in bytes.
constexpr std::size_t kMaxNameBytes = XML_MAX_NAME_LENGTH;

// Deepest element libxml2 reads back, counting the root as level 1: 2.14 and
// later stop at 256 elements, earlier releases at 257. The strictest holds, so
// that a file stays readable whichever supported release opens it.
constexpr std::size_t kMaxElementLevel = 256;

// Below libxml2's input lookup limit (XML_MAX_LOOKUP_LIMIT, ten million bytes)
// a document of checked names and depths always reads back; beyond it some do
// not, so larger saves are parsed back first.
constexpr std::size_t kUncheckedSize = 8u << 20;
static_assert(kUncheckedSize < XML_MAX_LOOKUP_LIMIT, "saves near the limit must be checked");

// Entity lookups one parse may make. A configuration uses few entities; the
// bound keeps what nested and self-referring ones can cost small on every
// release, whatever its own amplification checks allow.
constexpr long kEntityLookupBudget = 100000;

// What the entity references of a document may expand to, in the measure
// libxml2 2.11 and later apply by default when they substitute entities:
// each reference costs its entity's replacement text and 20 bytes more, and
// past the first million bytes the whole may be at most five times the
// document. Never more than the longest text libxml2 reads, ten million
// bytes.
constexpr std::uint64_t kEntityReferenceCost = 20;
constexpr std::uint64_t kAllowedExpansion = 1000000;
constexpr std::uint64_t kMaxAmplification = 5;
constexpr std::uint64_t kMaxExpansion = XML_MAX_TEXT_LENGTH;

// How deep entity references may nest, counting the entity referred to as
// level 1: 2.9.14 refuses nine levels in attribute values and fifteen in
// text, later releases forty-one. The strictest holds everywhere, so that the
// same documents open on every supported release.
constexpr std::size_t kMaxEntityNesting = 8;

// What libxml2 2.11 and later may amplify entities by before they refuse a
// document themselves: beyond any document the library's bounds above admit,
// so that those decide. libxml2 measures as it reads, so its own default
// refuses documents within them whose references come before their text.
constexpr unsigned kLibxml2Amplification = 1000000000;

// The options of every parse: no reports, nothing fetched from the network,
// entities neither substituted nor loaded from outside, no DTD loaded.
constexpr int kParseOptions = XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_NONET;

// The structured report handler takes a const record from 2.12 on.
#if LIBXML_VERSION >= 21200
using ErrorRecord = const xmlError*;
#else
using ErrorRecord = xmlError*;
#endif

// A per-thread libxml2 global, looked up once (each lookup costs a call and a
// thread check), set for the length of a scope and given back afterwards.
template <typename T>
struct Setting {
  Setting(T* at, T value) noexcept : slot(at), saved(*at) { *slot = value; }
  ~Setting() { *slot = saved; }
  Setting(const Setting&) = delete;
  Setting& operator=(const Setting&) = delete;

  T* slot;
  T saved;
};

// What every exported call runs inside. Initialises libxml2 once for the
// process (from any thread) and sends this thread's reports nowhere; the
// program's handlers are back afterwards.
class CallScope {
 public:
  CallScope() noexcept;
  ~CallScope();
  CallScope(const CallScope&) = delete;
  CallScope& operator=(const CallScope&) = delete;

 private:
  static bool initialiseOnce() noexcept;

  bool initialised_;
  // (The generic handler's type carries a format attribute, which a template
  // argument would drop.)
  xmlGenericErrorFunc* genericSlot_;
  xmlGenericErrorFunc savedGeneric_;
  Setting<xmlStructuredErrorFunc> structured_;
};

// This thread's parser defaults fixed to the library's own, whatever the
// program set, while a parser context is made and used: entities kept as
// references, no external DTD, no validation, blanks kept, no pedantic
// warnings.
class ParserDefaults {
 public:
  ParserDefaults() noexcept;
  ParserDefaults(const ParserDefaults&) = delete;
  ParserDefaults& operator=(const ParserDefaults&) = delete;

 private:
  Setting<int> substituteEntities_;
  Setting<int> loadExternalDtd_;
  Setting<int> validate_;
  Setting<int> keepBlanks_;
  Setting<int> pedantic_;
  Setting<int> warnings_;
};

// The same for the serializer while a document is saved: two-space
// indentation, empty elements as <a/>.
class SerializerDefaults {
 public:
  SerializerDefaults() noexcept;
  SerializerDefaults(const SerializerDefaults&) = delete;
  SerializerDefaults& operator=(const SerializerDefaults&) = delete;

 private:
  Setting<int> indentOutput_;
  Setting<int> noEmptyTags_;
  Setting<const char*> indentString_;
};

// Notes the errors libxml2 reports while it lives, on this thread, and sends
// them nowhere else. Some releases give a document after a failed allocation
// or a broken limit, with a value missing; only the report tells.
class ReportWatch {
 public:
  ReportWatch() noexcept;
  ~ReportWatch();
  ReportWatch(const ReportWatch&) = delete;
  ReportWatch& operator=(const ReportWatch&) = delete;

  // True once an error (not a warning) or an allocation failure was reported.
  bool failed() const { return failed_; }

  // Notes (quarvel::fail) why the parse failed, from the first error
  // reported: "out of memory" for a failed allocation; else, when name is
  // given, the error with where libxml2 found it, "name:line:column:
  // message", or "line L, column C: message" when name is empty. Nothing
  // when neither applies.
  void noteFailure(const std::string* name) const;

 private:
  static void note(void* context, ErrorRecord error);

  xmlStructuredErrorFunc* slot_;
  void** contextSlot_;
  xmlStructuredErrorFunc previous_;
  void* previousContext_;
  bool failed_ = false;
  // The first error reported, kept in place: nothing allocates while
  // libxml2 reports.
  bool outOfMemory_ = false;
  int line_ = 0;
  int column_ = 0;
  char message_[256] = "";
};

}  // namespace quarvel

#endif
