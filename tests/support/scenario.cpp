/*
 * Plays a fixed list of steps against a settings handle and keeps beside it a plain map of the
 * values that should be there, so that the two can be compared. runStep makes the library call and
 * apply makes the same change to the map; expectedRead then answers a read from the map, in the
 * text form runStep gives. holdsValues and copyHolds check a file through the library's own reads,
 * while attributesOf parses the bytes with libxml2 directly. A start pairs a document with the map
 * describing it, so a run has to take both from the same start.
 */
#include "scenario.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <set>

namespace {

// Names a listing reported, sections marked with a trailing slash.
int collectName(void* names, const xmlChar* name, int isSection) {
  // names is the vector runCall hands to QVL_EnumerateKeys. The slash keeps a section "c/" apart
  // from a value "c".
  static_cast<std::vector<std::string>*>(names)->push_back(
      std::string(reinterpret_cast<const char*>(name)) + (isSection ? "/" : ""));
  return 0;
}

// The distinct names, sorted, separated by commas.
std::string joined(std::vector<std::string> names) {
  // Sorted first because std::unique drops only neighbouring duplicates. The listing and the
  // expectation both pass through here, so neither order nor repeats can make them differ.
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  std::string text;
  for (const std::string& name : names) text += (text.empty() ? "" : ",") + name;
  return text;
}

// Hexadecimal notation is exact, so two different finite doubles never give the same text, and
// -0.0 keeps its sign.
std::string hexDouble(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%a", value);
  return text;
}

// For comparing doubles exactly: == would take -0.0 for 0.0.
std::uint64_t bitsOf(double value) {
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

const std::string kLongName = "a name long enough that setting a short one shrinks the document";

// The type of the second argument picks the operation and the field it fills: 1024 makes a
// setInteger, 0.5 a setDouble.
Step set(const char* key, const std::string& text) { return {Op::setString, key, text}; }
Step set(const char* key, Sint32 value) { return {Op::setInteger, key, {}, value}; }
Step set(const char* key, double value) { return {Op::setDouble, key, {}, 0, value}; }
Step get(Op op, const char* key) { return {op, key, {}}; }
Step reopen() { return {Op::open, {}, {}}; }
Step call(Op op, const char* key) { return {op, key, {}}; }
// The key is only a label: runCall and apply work on the inner steps and never use it for a batch.
Step batch(std::vector<Step> inner) { return {Op::batch, "batch", {}, 0, 0, std::move(inner)}; }

// Builds keys as the library writes them, from the path below the root: the root itself adds no
// name, so its attribute is "version" and a nested one "audio/music/track". Element text is not
// collected.
void collect(xmlNodePtr element, const std::string& prefix,
             std::map<std::string, std::string>& found) {
  for (xmlAttrPtr attr = element->properties; attr; attr = attr->next) {
    // The content is a fresh copy that has to be freed here; the map takes its own copy first.
    xmlChar* value = xmlNodeGetContent(reinterpret_cast<xmlNodePtr>(attr));
    found.emplace(prefix + reinterpret_cast<const char*>(attr->name),
                  value ? reinterpret_cast<const char*>(value) : "");
    xmlFree(value);
  }
  // Only the first child of a name is reachable by a key.
  std::set<std::string> seen;
  for (xmlNodePtr child = element->children; child; child = child->next) {
    if (child->type != XML_ELEMENT_NODE) continue;
    const std::string name = reinterpret_cast<const char*>(child->name);
    // insert answers false in second for a name already seen, so a second <video> is passed over
    // with everything below it.
    if (seen.insert(name).second) collect(child, prefix + name + "/", found);
  }
}

}  // namespace

bool isSet(const Step& step) {
  return step.op == Op::setString || step.op == Op::setInteger || step.op == Op::setDouble;
}

// A batch counts as a whole, whatever it holds, and opening counts too; reads, exists and
// enumerate do not.
bool saves(const Step& step) {
  return step.op == Op::open || step.op == Op::remove || step.op == Op::batch || isSet(step);
}

// Inner steps are applied in their order, so a removal in a batch also takes what the same batch
// set before it. Opening changes nothing: the values must outlive the handle.
void apply(Values& values, const Step& step) {
  for (const Step& inner : step.inner) apply(values, inner);
  if (isSet(step)) values[step.key] = valueOf(step);
  if (step.op != Op::remove) return;
  // The slash keeps the match to whole names: removing "batch/new" takes "batch/new/level" but
  // would leave "batch/newer".
  const std::string below = step.key + "/";
  for (auto it = values.begin(); it != values.end();) {
    // erase gives the iterator after the erased entry; advancing the erased one would be invalid.
    it = it->first == step.key || it->first.compare(0, below.size(), below) == 0 ? values.erase(it)
                                                                                 : std::next(it);
  }
}

// The operation is kept as the type of the value, which later tells holdsValues which getter to
// use. Meant for the set steps.
Value valueOf(const Step& step) { return {step.op, step.text, step.integer, step.real}; }

// handWrittenValues must list the same values. underType looks for the "<!--" and withXhtmlType
// for "<video ", so both have to stay. kLongName is defined above because this string is built
// from it at start-up.
const std::string kHandWritten =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<!-- written by hand -->\n"
    "<settings version=\"3\">\n"
    "  <video width=\"800\" height=\"600\"/>\n"
    "  <audio volume=\"7.500000e-01\">\n"
    "    <music track=\"intro\"/>\n"
    "  </audio>\n"
    "  <player name=\"" +
    kLongName +
    "\"/>\n"
    "</settings>\n";

Values handWrittenValues() {
  return {
      {"version", valueOf(set("version", 3))},
      {"video/width", valueOf(set("video/width", 800))},
      {"video/height", valueOf(set("video/height", 600))},
      {"audio/volume", valueOf(set("audio/volume", 0.75))},
      {"audio/music/track", valueOf(set("audio/music/track", std::string("intro")))},
      {"player/name", valueOf(set("player/name", kLongName))},
  };
}

// The order matters, as reads expect what earlier steps left: "counter" is read between its set to
// 1 and its set to 2. Among the values are both ends of Sint32, -0.0 and the smallest double above
// zero.
const std::vector<Step>& scenarioSteps() {
  static const std::vector<Step> steps = {
      reopen(),
      set("video/width", 1024),
      set("player/name", kLongName + " and then some"),
      set("title", std::string("Quarvel \"test\" <&>")),
      set("audio/volume", 0.3),
      set("a/b/c/level4", -17),
      get(Op::getString, "missing/key"),
      set("a/b/ratio", 1e-300),
      set("a/b/c/note", std::string("tab\tand\nnewline\r")),
      // Sets of each type, new sections and a removal, saved once.
      batch({set("video/width", 1280), set("batch/new/level", 7), call(Op::remove, "a/b/ratio"),
             set("audio/volume", 0.5), set("batch/new/name", std::string("in one save"))}),
      call(Op::exists, "a/b/ratio"),
      call(Op::enumerate, "a/b"),
      get(Op::getInteger, "nothing/here"),
      set("video/height", 2147483647),
      set("player/name", std::string("x")),  // shrinks the document
      set("audio/music/gain", -0.0),
      set("unicode", std::string("h\xc3\xa9llo \xe2\x9c\x93 \xf0\x9d\x84\x9e")),
      call(Op::remove, "audio/music"),  // a section, with a value or two
      call(Op::remove, "title"),        // an attribute
      call(Op::exists, "title"),
      get(Op::getDouble, "audio/missing"),
      reopen(),
      set("counter", 1),
      get(Op::getInteger, "counter"),
      set("counter", 2),
      // A removed section and a value the next step sets again.
      batch({set("counter", 3), call(Op::remove, "batch/new"),
             set("a/b/c/note", std::string("in a batch"))}),
      set("a/b/c/note", std::string("changed")),
      set("deep/er/still/tiny", 4.9e-324),
      set("pi", 3.141592653589793),
      get(Op::getDouble, "pi"),
      set("video/mode", std::string("window")),
      set("video/empty", std::string()),
      set("a/x", static_cast<Sint32>(-2147483647 - 1)),
      get(Op::getString, "video/mode"),
      set("last", std::string("done")),
  };
  return steps;
}

namespace {

// Every failed call leaves a text saying why; one that succeeds leaves the
// text (cleared before it) alone.
bool checkedText(bool ok) {
  // Relies on runStep having cleared the text before the call. A mismatch marks the test as failed
  // but lets it go on, and the result is passed through unchanged.
  const std::string text = QVL_GetError();
  if (!ok && text.empty()) ADD_FAILURE() << "a failed call left no error text";
  if (ok && !text.empty()) ADD_FAILURE() << "a call that succeeded set the error text: " << text;
  return ok;
}

bool runCall(const Step& step, FilePtr& file, TestTarget& target, std::string* read,
             CallHooks* hooks);

}  // namespace

// The steps inside a batch go through runCall directly, so the error text is cleared and checked
// once for the whole batch.
bool runStep(const Step& step, FilePtr& file, TestTarget& target, std::string* read,
             CallHooks* hooks) {
  QVL_ClearError();
  return checkedText(runCall(step, file, target, read, hooks));
}

namespace {

bool runCall(const Step& step, FilePtr& file, TestTarget& target, std::string* read,
             CallHooks* hooks) {
  // Stands in when no hooks are given, so that the cases below need not test for null.
  CallHooks none;
  CallHooks& around = hooks ? *hooks : none;
  const xmlChar* key = x(step.key);
  bool ok = false;
  switch (step.op) {
    case Op::open: {
      // The old handle is freed before the target is opened again, and outside the hooks;
      // assignment alone would free it only after the new one was open. When opening fails, file
      // stays null.
      file.reset();
      around.before();
      file = target.open();
      around.after();
      return file != nullptr;
    }
    case Op::setString:
      around.before();
      ok = QVL_SetString(file.get(), key, x(step.text)) == 0;
      around.after();
      return ok;
    case Op::setInteger:
      around.before();
      ok = QVL_SetInteger(file.get(), key, step.integer) == 0;
      around.after();
      return ok;
    case Op::setDouble:
      around.before();
      ok = QVL_SetDouble(file.get(), key, step.real) == 0;
      around.after();
      return ok;
    case Op::remove:
      around.before();
      ok = QVL_Remove(file.get(), key) == 0;
      around.after();
      return ok;
    case Op::exists: {
      around.before();
      const int found = QVL_Exists(file.get(), key);
      around.after();
      if (read) *read = std::to_string(found);
      // Only a negative answer is a failure; 0, for a key that is absent, is a success.
      return found >= 0;
    }
    case Op::batch: {
      if (QVL_BeginBatch(file.get()) != 0) return false;
      for (const Step& inner : step.inner) {
        // Inner steps get no hooks, so that before and after surround the commit alone.
        if (!runCall(inner, file, target, nullptr, nullptr)) {
          ADD_FAILURE() << "a change in a batch failed: " << inner.key;
          // Ends the batch, so that the handle is not left inside it.
          QVL_DiscardBatch(file.get());
          return false;
        }
      }
      around.before();
      ok = QVL_CommitBatch(file.get()) == 0;
      around.after();
      return ok;
    }
    case Op::enumerate: {
      std::vector<std::string> names;
      around.before();
      ok = QVL_EnumerateKeys(file.get(), key, collectName, &names) == 0;
      around.after();
      if (ok && read) *read = joined(std::move(names));
      return ok;
    }
    case Op::getString: {
      around.before();
      xmlChar* text = QVL_GetString(file.get(), key);
      around.after();
      // Copied before the text is freed. On failure read keeps what the caller had in it.
      if (text && read) *read = reinterpret_cast<const char*>(text);
      xmlFree(text);
      return text != nullptr;
    }
    case Op::getInteger: {
      constexpr Sint32 kUntouched = 12345;
      // A value that no step stores, so that a failed read which still wrote its output is
      // noticed.
      Sint32 value = kUntouched;
      around.before();
      ok = QVL_GetInteger(file.get(), key, &value) == 0;
      around.after();
      if (!ok && value != kUntouched) ADD_FAILURE() << "a failed QVL_GetInteger wrote " << value;
      if (ok && read) *read = std::to_string(value);
      return ok;
    }
    case Op::getDouble: {
      constexpr double kUntouched = 12.345;
      double value = kUntouched;
      around.before();
      ok = QVL_GetDouble(file.get(), key, &value) == 0;
      around.after();
      if (!ok && bitsOf(value) != bitsOf(kUntouched)) {
        ADD_FAILURE() << "a failed QVL_GetDouble wrote " << value;
      }
      if (ok && read) *read = hexDouble(value);
      return ok;
    }
  }
  // An operation without a case above counts as failed.
  return false;
}

}  // namespace

// The value is taken from the field of the type asked for, so a read step has to match the type
// the key was set with. A missing key gives an empty string or a zero.
std::string expectedRead(const Step& step, const Values& values) {
  const auto found = values.find(step.key);
  const Value* value = found == values.end() ? nullptr : &found->second;
  switch (step.op) {
    case Op::getString:
      return value ? value->text : "";
    case Op::getInteger:
      return std::to_string(value ? value->integer : 0);
    case Op::getDouble:
      return hexDouble(value ? value->real : 0.0);
    case Op::exists: {
      const std::string below = step.key + "/";
      for (const auto& entry : values) {
        // A section has no entry of its own; it exists as long as some key lies below it, as
        // "audio" does through "audio/volume".
        if (entry.first == step.key || entry.first.compare(0, below.size(), below) == 0) return "1";
      }
      return "0";
    }
    case Op::enumerate: {
      // The names directly below the section: values, and sections marked "/".
      const std::string below = step.key + "/";
      std::vector<std::string> names;
      for (const auto& entry : values) {
        if (entry.first.compare(0, below.size(), below) != 0) continue;
        const std::string rest = entry.first.substr(below.size());
        const std::size_t slash = rest.find('/');
        // Below "a/b", the key "a/b/c/level4" leaves "c/level4" and gives "c/". "a/b/c/note" gives
        // "c/" again, and joined drops the repeat.
        names.push_back(slash == std::string::npos ? rest : rest.substr(0, slash) + "/");
      }
      return joined(std::move(names));
    }
    default:
      // The other steps read nothing, and runCall leaves read alone for them.
      return {};
  }
}

// Checks one way only: a key in the file that the map lacks goes unnoticed. Stops at the first
// difference.
testing::AssertionResult holdsValues(QVL_File* file, const Values& values) {
  if (!file) return testing::AssertionFailure() << "no handle";
  for (const auto& [key, value] : values) {
    switch (value.type) {
      case Op::setString: {
        const std::optional<std::string> text = getString(file, key);
        // A null read is an empty optional, which differs even from an empty string, so a missing
        // value cannot pass for an empty one.
        if (text != value.text) {
          return testing::AssertionFailure() << key << " reads " << testing::PrintToString(text)
                                             << ", not " << testing::PrintToString(value.text);
        }
        break;
      }
      case Op::setInteger: {
        Sint32 number = 0;
        if (QVL_GetInteger(file, x(key), &number) != 0 || number != value.integer) {
          return testing::AssertionFailure()
                 << key << " reads " << number << ", not " << value.integer;
        }
        break;
      }
      case Op::setDouble: {
        double number = 0;
        // Compared by bits, so that a stored -0.0 which comes back as 0.0 is a difference.
        if (QVL_GetDouble(file, x(key), &number) != 0 || bitsOf(number) != bitsOf(value.real)) {
          return testing::AssertionFailure()
                 << key << " reads " << hexDouble(number) << ", not " << hexDouble(value.real);
        }
        break;
      }
      default:
        return testing::AssertionFailure() << key << " holds no value";
    }
  }
  return testing::AssertionSuccess();
}

testing::AssertionResult copyHolds(const TargetKind& kind, const std::string& bytes,
                                   const Values& values) {
  // A new target made from the bytes, so that the one under test is not touched. It is declared
  // before the handle and therefore outlives it.
  const std::unique_ptr<TestTarget> copy = kind.make(bytes);
  FilePtr file = copy->open();
  if (!file) {
    return testing::AssertionFailure() << "the " << kind.name << " does not open: " << bytes;
  }
  return holdsValues(file.get(), values);
}

std::map<std::string, std::string> attributesOf(const std::string& bytes) {
  std::map<std::string, std::string> found;
  // Parsing stops at the first zero byte, if there is one: four characters followed by zeros give
  // a length of 4.
  const std::size_t length = std::min(bytes.size(), std::strlen(bytes.c_str()));
  xmlDocPtr doc = xmlReadMemory(bytes.data(), static_cast<int>(length), nullptr, nullptr,
                                XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  // Bytes that do not parse give an empty map, the same as a document without attributes.
  if (!doc) return found;
  if (xmlNodePtr root = xmlDocGetRootElement(doc)) collect(root, "", found);
  xmlFreeDoc(doc);
  return found;
}

testing::AssertionResult holdsDocument(const TestTarget& target, const std::string& bytes,
                                       const std::string& document) {
  const bool pads = target.pads();
  // The document must come first, whole. After it a padding target may hold only blanks, while any
  // other must end there: with a document of 10 bytes in 14, the last four have to be spaces.
  if (bytes.size() < document.size() || bytes.compare(0, document.size(), document) != 0 ||
      (pads ? bytes.find_first_not_of(' ', document.size()) != std::string::npos
            : bytes.size() != document.size())) {
    return testing::AssertionFailure()
           << testing::PrintToString(bytes) << "\nis not\n"
           << testing::PrintToString(document) << (pads ? " and blanks" : "");
  }
  return testing::AssertionSuccess();
}

std::string documentOf(const TestTarget& target, const std::string& bytes) {
  if (!target.pads()) return bytes;
  // Cuts only spaces, so the newline ending the document stays. When all is blank,
  // find_last_not_of gives npos, and npos + 1 wraps to 0, which leaves an empty string.
  return bytes.substr(0, bytes.find_last_not_of(' ') + 1);
}

// GoogleTest finds this by the type of its argument and then prints the short name instead of the
// whole start.
void PrintTo(const Start& start, std::ostream* out) { *out << start.name; }

namespace {

// The hand-written document under a document type of its own, placed after
// its declaration: every save is libxml2's and is read back before it is stored.
std::string underType(const std::string& type) {
  // The document type has to stand between the XML declaration and the root element. Without the
  // comment to find, the second substr would throw.
  const std::size_t body = kHandWritten.find("<!--");
  return kHandWritten.substr(0, body) + type + kHandWritten.substr(body);
}

// Of an external subset, which is never read. (With declarations of its
// own, libxml2 2.12 drops one it cannot allocate at open without a word.)
Start withDocumentType() {
  return {"doctype", underType("<!DOCTYPE settings SYSTEM \"settings.dtd\">\n"),
          handWrittenValues()};
}

// Of XHTML 1.0, written as XML: an empty attribute stays empty.
Start withXhtmlType() {
  Values values = handWrittenValues();
  // The same empty value goes into the map here and into the document below; the two must change
  // together.
  values["video/compact"] = valueOf(set("video/compact", std::string()));
  std::string document = underType(
      "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Transitional//EN\" "
      "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd\">\n");
  const std::string video = "<video ";
  document.insert(document.find(video) + video.size(), "compact=\"\" ");
  return {"xhtml", document, values};
}

}  // namespace

// Each document is paired with the values it holds; the empty one begins with no bytes and no
// values.
const std::vector<Start>& scenarioStarts() {
  static const std::vector<Start> list = {{"empty", "", {}},
                                          {"handwritten", kHandWritten, handWrittenValues()},
                                          withDocumentType(),
                                          withXhtmlType()};
  return list;
}

const std::vector<Step>& scenarioWithReopen() {
  static const std::vector<Step> list = [] {
    std::vector<Step> all = scenarioSteps();
    // Ends with an open, so that the last set is followed by a new handle too.
    all.push_back({Op::open, {}, {}});
    return all;
  }();
  return list;
}
