#include "rules/key_path.h"

#include <array>

#include "errors/failure.h"
#include "errors/utf8.h"
#include "rules/quoted.h"

namespace quarvel {

namespace {

// XML 1.0 (fifth edition) NameStartChar, without the colon.
constexpr bool isNameStart(std::int32_t c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || (c >= 0xC0 && c <= 0xD6) ||
         (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) || (c >= 0x370 && c <= 0x37D) ||
         (c >= 0x37F && c <= 0x1FFF) || (c >= 0x200C && c <= 0x200D) ||
         (c >= 0x2070 && c <= 0x218F) || (c >= 0x2C00 && c <= 0x2FEF) ||
         (c >= 0x3001 && c <= 0xD7FF) || (c >= 0xF900 && c <= 0xFDCF) ||
         (c >= 0xFDF0 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0xEFFFF);
}

constexpr bool isNameChar(std::int32_t c) {
  return isNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == 0xB7 ||
         (c >= 0x300 && c <= 0x36F) || (c >= 0x203F && c <= 0x2040);
}

// isNameStart and isNameChar of every ASCII character, as bits.
constexpr unsigned char kStartsName = 1;
constexpr unsigned char kInName = 2;
constexpr std::array<unsigned char, 0x80> kAsciiName = [] {
  std::array<unsigned char, 0x80> table{};
  for (std::int32_t c = 0; c < 0x80; ++c) {
    table[static_cast<std::size_t>(c)] =
        (isNameStart(c) ? kStartsName : 0) | (isNameChar(c) ? kInName : 0);
  }
  return table;
}();

// What is wrong with a would-be name, and where.
struct NameCheck {
  enum Problem { none, empty, tooLong, notUtf8, colon, badStart, badChar } problem = none;
  std::size_t at = 0;     // the offending byte, from the name's start
  std::int32_t code = 0;  // the offending character, for badStart and badChar
};

// A name without a prefix, as element and attribute names must be to read back
// for namespace-aware readers too.
NameCheck checkName(std::string_view name) {
  if (name.empty()) return {NameCheck::empty};
  if (name.size() > kMaxNameBytes) return {NameCheck::tooLong};
  const std::size_t size = name.size();
  bool first = true;
  while (!name.empty()) {
    const std::size_t at = size - name.size();
    // An ASCII byte is its own code point, looked up in the table; only the
    // rest needs decoding.
    const auto lead = static_cast<unsigned char>(name.front());
    std::int32_t c = lead;
    if (lead < 0x80) {
      if (!(kAsciiName[lead] & (first ? kStartsName : kInName))) {
        if (c == ':') return {NameCheck::colon, at};
        return {first ? NameCheck::badStart : NameCheck::badChar, at, c};
      }
      name.remove_prefix(1);
    } else {
      c = takeCodePoint(name);
      if (c < 0) return {NameCheck::notUtf8, at};
      if (!(first ? isNameStart(c) : isNameChar(c)))
        return {first ? NameCheck::badStart : NameCheck::badChar, at, c};
    }
    first = false;
  }
  return {};
}

bool isName(std::string_view name) { return checkName(name).problem == NameCheck::none; }

// Notes why key is refused: its name that starts at byte start failed check.
void refuseName(const xmlChar* key, const NameCheck& check, std::size_t start) {
  const Quoted quoted(key);
  const std::size_t at = start + check.at;
  switch (check.problem) {
    case NameCheck::none:
      break;
    case NameCheck::empty:
      fail("key %s: empty component", quoted.text());
      break;
    case NameCheck::tooLong:
      fail("key %s: a name longer than %zu bytes at byte %zu", quoted.text(),
           static_cast<std::size_t>(kMaxNameBytes), start);
      break;
    case NameCheck::notUtf8:
      fail("key %s: not valid UTF-8 at byte %zu", quoted.text(), at);
      break;
    case NameCheck::colon:
      fail("key %s: colon at byte %zu (names take no namespace prefix)", quoted.text(), at);
      break;
    case NameCheck::badStart:
      fail("key %s: U+%04X at byte %zu cannot start an XML name", quoted.text(),
           static_cast<unsigned>(check.code), at);
      break;
    case NameCheck::badChar:
      fail("key %s: U+%04X at byte %zu cannot be in an XML name", quoted.text(),
           static_cast<unsigned>(check.code), at);
      break;
  }
}

// True when body, which has neither a leading nor a trailing slash, is ASCII
// names separated by single slashes, within the length and depth limits; its
// components counted. Most keys pass here in one pass over their bytes; any
// other takes the full check, which also tells what is wrong.
bool isPlainKey(std::string_view body, std::size_t& components) {
  std::size_t count = 1;
  std::size_t length = 0;  // of the name so far
  for (const char byte : body) {
    const auto c = static_cast<unsigned char>(byte);
    if (c == '/') {
      if (length == 0) return false;
      ++count;
      length = 0;
      continue;
    }
    if (c >= 0x80 || !(kAsciiName[c] & (length == 0 ? kStartsName : kInName)) ||
        ++length > kMaxNameBytes)
      return false;
  }
  if (length == 0 || count > kMaxElementLevel) return false;
  components = count;
  return true;
}

// Checks each name of body, which starts at byte lead of key, and counts them;
// false, with the reason noted, at the first that fails.
bool checkKey(const xmlChar* key, std::string_view body, std::size_t lead,
              std::size_t& components) {
  // The root is level 1 and holds the attributes of one-component keys.
  std::size_t count = 0;
  std::string_view rest = body;
  while (true) {
    const std::size_t slash = rest.find('/');
    const NameCheck check = checkName(rest.substr(0, slash));
    if (check.problem != NameCheck::none) {
      refuseName(key, check, lead + body.size() - rest.size());
      return false;
    }
    if (++count > kMaxElementLevel) {
      fail("key %s: more than %zu names deep", Quoted(key).text(), kMaxElementLevel);
      return false;
    }
    if (slash == std::string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }
  components = count;
  return true;
}

// Whether one of the sections, each followed by its slash, is named xmlns.
bool hasXmlnsSection(std::string_view sections) {
  constexpr std::string_view kName = "xmlns/";
  for (std::size_t at = sections.find(kName); at != std::string_view::npos;
       at = sections.find(kName, at + 1)) {
    if (at == 0 || sections[at - 1] == '/') return true;
  }
  return false;
}

}  // namespace

bool KeyPath::parse(const xmlChar* key) {
  std::string_view body(reinterpret_cast<const char*>(key));
  const std::size_t lead = !body.empty() && body.front() == '/' ? 1 : 0;
  body.remove_prefix(lead);
  if (!body.empty() && body.back() == '/') body.remove_suffix(1);
  if (body.empty()) {
    fail("key %s: empty", Quoted(key).text());
    return false;
  }
  std::size_t components = 0;
  if (!isPlainKey(body, components) && !checkKey(key, body, lead, components)) return false;
  const std::size_t lastSlash = body.rfind('/');
  const std::string_view rest =
      lastSlash == std::string_view::npos ? body : body.substr(lastSlash + 1);
  if (rest == "xmlns") {
    fail("key %s: a last name \"xmlns\" would be read as a namespace declaration",
         Quoted(key).text());
    return false;
  }
  sections_ = body.substr(0, body.size() - rest.size());
  if (hasXmlnsSection(sections_)) {
    fail("key %s: a section named \"xmlns\" is reserved for namespace declarations",
         Quoted(key).text());
    return false;
  }
  last_.assign(rest);
  components_ = components;
  return true;
}

bool KeyPath::isComponent(std::string_view name) { return name != "xmlns" && isName(name); }

std::string_view KeyPath::parentName() const {
  if (sections_.empty()) return {};
  const std::string_view sections = sections_.substr(0, sections_.size() - 1);
  const std::size_t slash = sections.rfind('/');
  return slash == std::string_view::npos ? sections : sections.substr(slash + 1);
}

bool KeyPath::parseSection(const xmlChar* key) {
  const std::string_view text(reinterpret_cast<const char*>(key));
  root_ = text.empty() || text == "/";
  return root_ || parse(key);
}

Element* KeyPath::findParent(Element& root) const {
  Element* element = &root;
  std::string_view rest = sections_;
  while (element && !rest.empty()) {
    const std::size_t slash = rest.find('/');
    element = element->findChild(rest.substr(0, slash));
    rest.remove_prefix(slash + 1);
  }
  return element;
}

Element* KeyPath::findSection(Element& root) const {
  if (root_) return &root;
  Element* parent = findParent(root);
  return parent ? parent->findChild(last_) : nullptr;
}

Element& KeyPath::resolveParent(Element& root, TreeEdit* edit) const {
  Element* element = &root;
  std::string_view rest = sections_;
  while (!rest.empty()) {
    const std::size_t slash = rest.find('/');
    element = &element->childElement(rest.substr(0, slash), edit);
    rest.remove_prefix(slash + 1);
  }
  return *element;
}

}  // namespace quarvel
