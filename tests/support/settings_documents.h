// Documents the file tests of every system share: the declaration the
// serializer writes, a configuration of more than a megabyte, the documents a
// set of one key can leave, and the temporary files of a save.
#ifndef QUARVEL_TESTS_SETTINGS_DOCUMENTS_H
#define QUARVEL_TESTS_SETTINGS_DOCUMENTS_H

#include <optional>
#include <string>
#include <vector>

// The declaration libxml2's formatted serializer writes for a new document.
inline const std::string kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";

// A configuration of more than a megabyte, as a program would have saved it.
inline std::string largeDocument() {
  std::string text = kDeclaration + "<Quarvel>\n";
  for (int section = 0; text.size() < (1u << 20); ++section) {
    text += "  <section" + std::to_string(section);
    for (int key = 0; key < 20; ++key)
      text +=
          " key" + std::to_string(key) + "=\"value " + std::to_string(section * 20 + key) + "\"";
    text += "/>\n";
  }
  return text + "</Quarvel>\n";
}

// The names among names that are temporary files of saves of the file name.
inline std::vector<std::string> temporariesOf(const std::vector<std::string>& names,
                                              const std::string& name) {
  const std::string prefix = "." + name + ".quarvel-";
  std::vector<std::string> found;
  for (const std::string& entry : names) {
    if (entry.compare(0, prefix.size(), prefix) == 0) found.push_back(entry);
  }
  return found;
}

// The documents the sets of one integer key can leave: the start, and the
// start with the key at any value, as the library writes it. Made from the
// start and what one set of the marker value made of it.
class SetOutcomes {
 public:
  static constexpr long kMarker = 987654321;

  SetOutcomes(const std::string& start, const std::optional<std::string>& marked) : start_(start) {
    const std::string marker = std::to_string(kMarker);
    const std::size_t at = marked ? marked->find(marker) : std::string::npos;
    if (at == std::string::npos) return;
    before_ = marked->substr(0, at);
    after_ = marked->substr(at + marker.size());
  }

  bool ready() const { return !before_.empty(); }
  std::string after(long value) const {
    return value < 0 ? start_ : before_ + std::to_string(value) + after_;
  }

  // The value of the key in one of these documents: -1 for the start;
  // nullopt when content is none of them.
  std::optional<long> valueOf(const std::string& content) const {
    if (content == start_) return -1;
    if (content.size() <= before_.size() + after_.size() ||
        content.compare(0, before_.size(), before_) != 0 ||
        content.compare(content.size() - after_.size(), after_.size(), after_) != 0)
      return std::nullopt;
    const std::string digits =
        content.substr(before_.size(), content.size() - before_.size() - after_.size());
    if (digits.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
    const long value = std::stol(digits);
    if (after(value) != content) return std::nullopt;  // no leading zeros
    return value;
  }

 private:
  std::string start_;
  std::string before_;
  std::string after_;
};

#endif
