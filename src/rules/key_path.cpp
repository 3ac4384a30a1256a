#include "rules/key_path.h"

#include <array>

#include "rules/utf8.h"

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

// A name without a prefix, as element and attribute names must be to read back
// for namespace-aware readers too.
bool isName(std::string_view name) {
  if (name.empty() || name.size() > kMaxNameBytes) return false;
  bool first = true;
  while (!name.empty()) {
    // An ASCII byte is its own code point, looked up in the table; only the
    // rest needs decoding.
    const auto lead = static_cast<unsigned char>(name.front());
    if (lead < 0x80) {
      if (!(kAsciiName[lead] & (first ? kStartsName : kInName))) return false;
      name.remove_prefix(1);
      first = false;
      continue;
    }
    const std::int32_t c = takeCodePoint(name);
    if (c < 0 || !(first ? isNameStart(c) : isNameChar(c))) return false;
    first = false;
  }
  return true;
}

}  // namespace

bool KeyPath::parse(const xmlChar* key) {
  std::string_view body(reinterpret_cast<const char*>(key));
  if (!body.empty() && body.front() == '/') body.remove_prefix(1);
  if (!body.empty() && body.back() == '/') body.remove_suffix(1);
  // The root is level 1 and holds the attributes of one-component keys.
  std::size_t components = 0;
  std::string_view rest = body;
  while (true) {
    const std::size_t slash = rest.find('/');
    if (!isName(rest.substr(0, slash)) || ++components > kMaxElementLevel) return false;
    if (slash == std::string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }
  if (rest == "xmlns") return false;
  sections_ = body.substr(0, body.size() - rest.size());
  last_.assign(rest);
  components_ = components;
  return true;
}

bool KeyPath::isComponent(std::string_view name) { return isName(name); }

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

Element& KeyPath::resolveParent(Element& root) const {
  Element* element = &root;
  std::string_view rest = sections_;
  while (!rest.empty()) {
    const std::size_t slash = rest.find('/');
    element = &element->childElement(rest.substr(0, slash));
    rest.remove_prefix(slash + 1);
  }
  return *element;
}

}  // namespace quarvel
