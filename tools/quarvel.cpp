// quarvel: reads and edits a stored configuration file from the command line,
// through the library's public interface only: the library opens, reads and
// writes the file, and says why when it cannot.
#include "quarvel.h"

#include <errno.h>
#include <stdio.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "document_stream.h"
#include "library_calls.h"
#include "open_file.h"

namespace {

// The exit statuses scripts tell apart.
constexpr int kExitSuccess = 0;
constexpr int kExitNotThere = 1;      // a key or section that is not there
constexpr int kExitUsage = 2;         // a command line that cannot be run
constexpr int kExitUnreadable = 3;    // a file that cannot be read or is not a configuration
constexpr int kExitNotSaved = 4;      // a set or unset that could not be saved
constexpr int kExitOtherFailure = 5;  // the output could not be written, memory ran out

constexpr const char* kHelp =
    "Usage: quarvel get [--default VALUE] [TYPE] FILE KEY\n"
    "       quarvel set [TYPE] FILE KEY VALUE [KEY VALUE]...\n"
    "       quarvel unset FILE KEY [KEY]...\n"
    "       quarvel list FILE [SECTION]\n"
    "       quarvel show FILE\n"
    "       quarvel --help | -h | help | COMMAND --help\n"
    "       quarvel --version\n"
    "\n"
    "Reads and edits a Quarvel configuration file. A missing FILE holds an\n"
    "empty configuration.\n"
    "\n"
    "  get   prints the text stored under KEY and a newline; FILE never\n"
    "        changes. A key that is not there fails with \"no such key\".\n"
    "        With --default, VALUE is printed for it instead. With a TYPE the\n"
    "        stored text must be one of that type, as the library's reads\n"
    "        take it, else get fails with the reason; the value is printed as\n"
    "        set stores it (true or false, decimal, or the shortest text of\n"
    "        the double). Reads create nothing.\n"
    "  set   stores VALUE under KEY, as a string, or as TYPE: --int a 32-bit\n"
    "        integer (an optional sign and decimal digits), --int64 a 64-bit\n"
    "        one, --double a double (decimal digits with an optional point,\n"
    "        sign and exponent, as in -1.5 or 2.5e-3), --bool true, false, 1\n"
    "        or 0 (stored as true or false). A missing FILE is created. FILE is\n"
    "        replaced whole and atomically, under a lock, keeping the values\n"
    "        other programs stored meanwhile. A refused key or value, or a\n"
    "        read-only FILE or directory, leaves FILE untouched, and no new\n"
    "        file behind. Several pairs are stored in one save: all of them,\n"
    "        or, when one is refused or the save fails, none.\n"
    "  unset removes KEY: its value, or the section of that name with all in\n"
    "        it. A key that is not there is no error, and FILE is not written.\n"
    "        Several keys are removed in one save, all or none.\n"
    "  list  prints the names directly under SECTION (the whole file's when\n"
    "        none is given), one a line, values first, then sections, each\n"
    "        ending in \"/\". A missing SECTION fails with \"no such section\".\n"
    "  show  prints the document the library read from FILE, in UTF-8, as it\n"
    "        would save it; FILE never changes. A document the library would\n"
    "        not save as it is fails with status 3.\n"
    "\n"
    "TYPE is one of --int, --int64, --double and --bool.\n"
    "A KEY is names separated by slashes, such as video/width.\n"
    "Options go before FILE; \"--\" ends them.\n"
    "\n"
    "Exit status: 0 on success; 1 for a key or section that is not there;\n"
    "2 for a usage error (a refused KEY or a malformed number included);\n"
    "3 for a FILE that cannot be read or is not a configuration; 4 for a set\n"
    "or unset that could not be made or saved; 5 when the output cannot be\n"
    "written or memory runs out. One line on standard error says why.\n";

// A failure of the command: reported as one line, with its exit status.
struct Failure {
  int status;
  std::string message;
};

// A command line that cannot be run: reported as one line, exit status 2.
struct UsageError {
  std::string message;
};

// The text in double quotes, with quotes, backslashes and control characters
// escaped so that the message stays one readable line.
std::string quoted(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "\"";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20 || byte == 0x7f) {
      out += "\\x";
      out += kHex[byte >> 4];
      out += kHex[byte & 0xf];
    } else {
      out += c;
    }
  }
  return out + "\"";
}

std::string systemError(int error) { return std::strerror(error); }

// The library's text of the call that just failed, as the tool's failure.
// Memory that ran out is status 5 whatever the call: the library says so in
// a text of its own, and nothing else tells it apart.
[[noreturn]] void libraryFailure(int status) {
  std::string text = QVL_GetError();
  throw Failure{text == "out of memory" ? kExitOtherFailure : status, std::move(text)};
}

struct FileClose {
  void operator()(FILE* file) const { fclose(file); }
};
struct ConfigFree {
  void operator()(QVL_File* config) const { QVL_Free(config); }
};

// A configuration file opened through the library, which writes it only on a
// set.
class ConfigFile {
 public:
  explicit ConfigFile(std::string path) : path_(std::move(path)) {
    config_.reset(QVL_Load(path_.c_str()));
    if (!config_) libraryFailure(kExitUnreadable);
  }
  ConfigFile(const ConfigFile&) = delete;
  ConfigFile& operator=(const ConfigFile&) = delete;

  QVL_File* handle() { return config_.get(); }
  const std::string& path() const { return path_; }

  // Whether a read of key would find something; a key the library refuses is
  // a usage error.
  bool has(const std::string& key) {
    const library::Presence found = library::exists(handle(), key);
    if (found == library::Presence::refused) libraryFailure(kExitUsage);
    return found == library::Presence::found;
  }

 private:
  std::string path_;
  std::unique_ptr<QVL_File, ConfigFree> config_;
};

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Skips a run of decimal digits; returns how many there were.
std::size_t skipDigits(std::string_view text, std::size_t& at) {
  const std::size_t start = at;
  while (at < text.size() && isDigit(text[at])) ++at;
  return at - start;
}

// Skips an optional sign; a '+' is not part of what std::from_chars reads.
std::string_view withoutPlus(std::string_view text) {
  return !text.empty() && text.front() == '+' ? text.substr(1) : text;
}

// [+-]digits
bool isIntegerSyntax(std::string_view text) {
  std::size_t at = (!text.empty() && (text[0] == '+' || text[0] == '-')) ? 1 : 0;
  return skipDigits(text, at) > 0 && at == text.size();
}

// [+-](digits[.digits] | .digits)[(e|E)[+-]digits]
bool isDoubleSyntax(std::string_view text) {
  std::size_t at = (!text.empty() && (text[0] == '+' || text[0] == '-')) ? 1 : 0;
  std::size_t digits = skipDigits(text, at);
  if (at < text.size() && text[at] == '.') {
    ++at;
    digits += skipDigits(text, at);
  }
  if (digits == 0) return false;
  if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
    ++at;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
    if (skipDigits(text, at) == 0) return false;
  }
  return at == text.size();
}

enum class ValueKind { string, integer, integer64, number, boolean };

// A value given on the command line, read as its kind.
struct TypedValue {
  std::int32_t integer = 0;
  std::int64_t integer64 = 0;
  double number = 0;
  bool boolean = false;
};

// Converts a whole number argument with std::from_chars, which follows no locale.
template <typename Number>
bool convert(std::string_view text, Number& value) {
  const std::string_view digits = withoutPlus(text);
  const auto result = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  return result.ec == std::errc() && result.ptr == digits.data() + digits.size();
}

// Why text is not a value of kind as the tool takes it (set's VALUE, get's
// default); empty when it is one, read into typed.
std::string refusal(ValueKind kind, std::string_view text, TypedValue& typed) {
  constexpr const char* kNotInteger = "not an integer (an optional sign and decimal digits)";
  switch (kind) {
    case ValueKind::integer:
      if (!isIntegerSyntax(text)) return kNotInteger;
      return convert(text, typed.integer) ? "" : "outside the 32-bit integer range";
    case ValueKind::integer64:
      if (!isIntegerSyntax(text)) return kNotInteger;
      return convert(text, typed.integer64) ? "" : "outside the 64-bit integer range";
    case ValueKind::number:
      if (!isDoubleSyntax(text))
        return "not a number (decimal digits with an optional point, sign and exponent)";
      return convert(text, typed.number) ? "" : "outside the range of a double";
    case ValueKind::boolean:
      typed.boolean = text == "true" || text == "1";
      return typed.boolean || text == "false" || text == "0"
                 ? ""
                 : "not a boolean (true, false, 1 or 0)";
    case ValueKind::string:
      break;
  }
  return "";
}

// A typed value as get prints it: as set stores it, a double in its
// shortest text that reads back the same.
std::string printed(ValueKind kind, const TypedValue& typed) {
  char text[64] = {};
  std::to_chars_result result{text, std::errc()};
  switch (kind) {
    case ValueKind::integer:
      result = std::to_chars(text, text + sizeof text, typed.integer);
      break;
    case ValueKind::integer64:
      result = std::to_chars(text, text + sizeof text, typed.integer64);
      break;
    case ValueKind::number:
      result = std::to_chars(text, text + sizeof text, typed.number);
      break;
    case ValueKind::boolean:
      return typed.boolean ? "true" : "false";
    case ValueKind::string:
      break;
  }
  return std::string(text, result.ptr);
}

class SetCommand {
 public:
  SetCommand(ValueKind kind, std::string path, std::string key, std::string value)
      : kind_(kind), path_(std::move(path)), key_(std::move(key)), value_(std::move(value)) {}

  // The value is checked before the file is touched.
  void check() {
    const std::string refused = refusal(kind_, value_, typed_);
    if (!refused.empty()) refuseValue(refused);
  }

  const std::string& key() const { return key_; }

 private:
  [[noreturn]] void refuseValue(const std::string& cause) const {
    throw Failure{kExitUsage, path_ + ": value " + quoted(value_) + " for key " + quoted(key_) +
                                  " refused: " + cause};
  }

 public:
  bool store(ConfigFile& config) const {
    QVL_File* file = config.handle();
    switch (kind_) {
      case ValueKind::integer:
        return library::setInteger(file, key_, typed_.integer);
      case ValueKind::integer64:
        return library::setInteger64(file, key_, typed_.integer64);
      case ValueKind::number:
        return library::setDouble(file, key_, typed_.number);
      case ValueKind::boolean:
        return library::setBoolean(file, key_, typed_.boolean);
      case ValueKind::string:
        break;
    }
    return library::setString(file, key_, value_);
  }

 private:
  ValueKind kind_;
  std::string path_;
  std::string key_;
  std::string value_;
  TypedValue typed_;
};

// Makes every change in one batch when there are several: a failure throws,
// and freeing the handle with the batch open writes none of them.
template <typename Change>
void inOneSave(ConfigFile& config, std::size_t count, Change change) {
  const bool batch = count > 1;
  if (batch && !library::beginBatch(config.handle())) libraryFailure(kExitNotSaved);
  for (std::size_t i = 0; i < count; ++i) {
    if (!change(i)) libraryFailure(kExitNotSaved);
  }
  if (batch && !library::commitBatch(config.handle())) libraryFailure(kExitNotSaved);
}

// operands: FILE, then KEY VALUE pairs.
void runSet(ValueKind kind, const std::vector<std::string>& operands) {
  std::vector<SetCommand> sets;
  for (std::size_t i = 1; i + 1 < operands.size(); i += 2)
    sets.emplace_back(kind, operands[0], operands[i], operands[i + 1]);
  for (SetCommand& set : sets) set.check();
  // The library writes nothing for a refused key or value, and replaces the
  // file whole (or makes it) only once the values are stored.
  ConfigFile config(operands[0]);
  // A refused key is a usage error, before any set.
  for (const SetCommand& set : sets) config.has(set.key());
  inOneSave(config, sets.size(), [&](std::size_t i) { return sets[i].store(config); });
}

// The stored value under key as kind, checked by the library's reads with a
// default; a stored text of another type fails with the library's reason.
TypedValue readTyped(ConfigFile& config, ValueKind kind, const std::string& key) {
  TypedValue typed;
  QVL_File* file = config.handle();
  bool read = false;
  switch (kind) {
    case ValueKind::integer:
      read = library::readInteger(file, key, typed.integer);
      break;
    case ValueKind::integer64:
      read = library::readInteger64(file, key, typed.integer64);
      break;
    case ValueKind::number:
      read = library::readDouble(file, key, typed.number);
      break;
    case ValueKind::boolean:
      read = library::readBoolean(file, key, typed.boolean);
      break;
    case ValueKind::string:
      read = true;
  }
  if (!read) throw Failure{kExitNotThere, config.path() + ": " + QVL_GetError()};
  return typed;
}

void runGet(const std::string& path, const std::string& key, ValueKind kind,
            const std::optional<std::string>& fallback) {
  // A default is checked as set checks a value, before the file is read.
  TypedValue typed;
  if (fallback) {
    const std::string refused = refusal(kind, *fallback, typed);
    if (!refused.empty())
      throw UsageError{"get: default " + quoted(*fallback) + " refused: " + refused};
  }
  ConfigFile config(path);
  std::string value;
  if (!config.has(key)) {
    if (!fallback) throw Failure{kExitNotThere, path + ": no such key " + quoted(key)};
    value = kind == ValueKind::string ? *fallback : printed(kind, typed);
  } else if (kind == ValueKind::string) {
    const std::optional<std::string> text = library::getString(config.handle(), key);
    if (!text) libraryFailure(kExitOtherFailure);
    value = *text;
  } else {
    value = printed(kind, readTyped(config, kind, key));
  }
  fputs(value.c_str(), stdout);
  fputc('\n', stdout);
}

// operands: FILE, then the keys.
void runUnset(const std::vector<std::string>& operands) {
  ConfigFile config(operands[0]);
  // A refused key is a usage error, before any removal.
  for (std::size_t i = 1; i < operands.size(); ++i) config.has(operands[i]);
  inOneSave(config, operands.size() - 1,
            [&](std::size_t i) { return library::remove(config.handle(), operands[i + 1]); });
}

void printName(const char* name, bool isSection) {
  fputs(name, stdout);
  fputs(isSection ? "/\n" : "\n", stdout);
}

void runList(const std::string& path, const std::string& section) {
  ConfigFile config(path);
  if (!section.empty() && section != "/" && !config.has(section)) {
    throw Failure{kExitNotThere, path + ": no such section " + quoted(section)};
  }
  // What is there but is no section (a value) fails here.
  if (!library::enumerate(config.handle(), section, printName)) libraryFailure(kExitNotThere);
}

void runShow(const std::string& path) {
  ConfigFile config(path);
  // The document the library read, made again by the library from the same
  // bytes: a missing file is the empty configuration it opened.
  std::unique_ptr<FILE, FileClose> file;
  const int fd = openForReading(path);
  if (fd < 0 && errno != ENOENT) {
    throw Failure{kExitUnreadable, path + ": " + systemError(errno)};
  }
  if (fd >= 0) {
    file.reset(fdopen(fd, "rb"));
    if (!file) {
      const int error = errno;
      closeDescriptor(fd);
      throw Failure{kExitUnreadable, path + ": " + systemError(error)};
    }
  }
  std::string document;
  switch (savedDocument(file.get(), document)) {
    case Shown::unread:
      libraryFailure(kExitUnreadable);
    case Shown::notSaved:
      // The library opens some documents it will not write back as they
      // are (a document type whose saved form would read back otherwise):
      // there is nothing to show as it would save it.
      throw Failure{kExitUnreadable, path +
                                         ": read, but the library would not save it as it is"
                                         " (its saved form would not read back the same)"};
    case Shown::saved:
      break;
  }
  fputs(document.c_str(), stdout);
}

void printVersion() { printf("quarvel %s\n", library::version().c_str()); }

// The arguments after the command: options first, then the operands.
struct Arguments {
  std::vector<std::string> options;
  std::vector<std::string> operands;
  std::optional<std::string> fallback;  // the VALUE of --default
};

Arguments splitArguments(int argc, char** argv) {
  Arguments arguments;
  int at = 2;
  for (; at < argc; ++at) {
    const std::string_view argument(argv[at]);
    if (argument == "--") {
      ++at;
      break;
    }
    if (argument.size() < 2 || argument.substr(0, 2) != "--") break;
    arguments.options.emplace_back(argument);
    // --default takes the next argument as its VALUE, whatever it looks like.
    if (argument == "--default") {
      if (++at == argc) throw UsageError{"--default takes a VALUE"};
      arguments.fallback.emplace(argv[at]);
    }
  }
  for (; at < argc; ++at) arguments.operands.emplace_back(argv[at]);
  return arguments;
}

void expectOperands(const std::string& command, const Arguments& arguments, std::size_t count,
                    const char* names) {
  if (arguments.operands.size() != count) {
    throw UsageError{command + " takes " + names + ", given " +
                     std::to_string(arguments.operands.size()) + " operand(s)"};
  }
}

// The TYPE among options; command's other options are refused, but get's
// --default.
ValueKind valueKind(const std::string& command, const std::vector<std::string>& options) {
  static const struct {
    const char* option;
    ValueKind kind;
  } kTypes[] = {{"--int", ValueKind::integer},
                {"--int64", ValueKind::integer64},
                {"--double", ValueKind::number},
                {"--bool", ValueKind::boolean}};
  ValueKind kind = ValueKind::string;
  for (const std::string& option : options) {
    if (command == "get" && option == "--default") continue;
    const auto* type = std::find_if(std::begin(kTypes), std::end(kTypes),
                                    [&](const auto& t) { return option == t.option; });
    if (type == std::end(kTypes)) throw UsageError{command + ": unknown option " + quoted(option)};
    if (kind != ValueKind::string) {
      throw UsageError{command + ": give at most one of --int, --int64, --double and --bool"};
    }
    kind = type->kind;
  }
  return kind;
}

bool isHelp(const std::string& argument) {
  return argument == "--help" || argument == "-h" || argument == "help";
}

void runCommand(int argc, char** argv) {
  if (argc < 2) throw UsageError{"no command given"};
  const std::string command(argv[1]);
  if (isHelp(command) || command == "--version") {
    if (argc != 2) throw UsageError{command + " takes no arguments"};
    if (command == "--version") {
      printVersion();
    } else {
      fputs(kHelp, stdout);
    }
    return;
  }
  if (command != "get" && command != "set" && command != "show" && command != "unset" &&
      command != "list") {
    throw UsageError{"unknown command " + quoted(command)};
  }
  const Arguments arguments = splitArguments(argc, argv);
  for (const std::string& option : arguments.options) {
    if (option == "--help") {
      fputs(kHelp, stdout);
      return;
    }
  }
  const auto& operands = arguments.operands;
  if (command == "set") {
    const ValueKind kind = valueKind(command, arguments.options);
    if (operands.size() < 3 || operands.size() % 2 == 0)
      expectOperands(command, arguments, 3, "FILE KEY VALUE [KEY VALUE]...");
    runSet(kind, operands);
    return;
  }
  if (command == "get") {
    const ValueKind kind = valueKind(command, arguments.options);
    expectOperands(command, arguments, 2, "FILE KEY");
    runGet(operands[0], operands[1], kind, arguments.fallback);
    return;
  }
  if (!arguments.options.empty()) {
    throw UsageError{command + ": unknown option " + quoted(arguments.options.front())};
  }
  if (command == "unset") {
    if (operands.size() < 2) expectOperands(command, arguments, 2, "FILE KEY [KEY]...");
    runUnset(operands);
  } else if (command == "list") {
    if (operands.size() != 1) expectOperands(command, arguments, 2, "FILE [SECTION]");
    runList(operands[0], operands.size() > 1 ? operands[1] : std::string());
  } else {
    expectOperands(command, arguments, 1, "FILE");
    runShow(operands[0]);
  }
}

}  // namespace

int main(int argc, char** argv) {
  try {
    runCommand(argc, argv);
  } catch (const UsageError& error) {
    fprintf(stderr, "quarvel: %s (see quarvel --help)\n", error.message.c_str());
    return kExitUsage;
  } catch (const Failure& failure) {
    fprintf(stderr, "quarvel: %s\n", failure.message.c_str());
    return failure.status;
  } catch (const std::bad_alloc&) {
    fputs("quarvel: out of memory\n", stderr);
    return kExitOtherFailure;
  }
  if (fflush(stdout) != 0 || ferror(stdout)) {
    fprintf(stderr, "quarvel: cannot write the output: %s\n", systemError(errno).c_str());
    return kExitOtherFailure;
  }
  return kExitSuccess;
}
