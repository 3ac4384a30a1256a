/*
 * Builds a table of library calls that must fail, each with the result and the error text to
 * expect. A case pairs a step that prepares a scratch folder with a step that makes its calls
 * there and turns the outcome into text, so that handles, integers and a failed open all compare
 * as strings. Helpers make the common steps as closures, makeCases puts them in rows by SDL
 * version and system, and failureCases builds the rows once and shares them. In the texts and
 * arguments "{dir}" stands for the scratch folder until withDir fills it in. One case takes away
 * write permission on a folder, so restorePermissions has to run before the scratch folder can be
 * removed.
 */
#include "failure_cases.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <filesystem>
#include <fstream>

#include "helpers.h"
#include "test_stream.h"
#if SDL_MAJOR_VERSION >= 3
#include <SDL3/SDL_storage.h>
#endif

namespace fs = std::filesystem;

namespace {

// Only compares with null and never follows the pointer, as an address would differ from run to
// run.
std::string pointer(const void* result) { return result ? "handle" : "NULL"; }

// The temporary stream closes at the end of the statement, so the bytes are written out before the
// call under test opens the file. Binary mode keeps "\n" one byte on Windows. The folder must
// exist already; a failed open is not reported here.
void writeFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// A document that breaks on its third line.
const std::string kBroken = "<a>\n <b>\n  <c></b>\n</a>\n";
// Here k is an attribute, a value and not a section; the case that lists "k" as a section depends
// on that.
const std::string kStored = "<Quarvel k=\"old\"/>";

std::string repeated(const std::string& text, int count) {
  std::string result;
  for (int i = 0; i < count; ++i) result += text;
  return result;
}

// Prepares nothing.
void nothing(const std::string&) {}

// Writes content to dir/name.
std::function<void(const std::string&)> file(std::string name, std::string content) {
  // Captures copies, because the closure stays in the table long after the arguments are gone.
  return [name, content](const std::string& dir) { writeFile(dir + "/" + name, content); };
}

// Opens dir/name and sets key to value in it.
std::function<std::string(const std::string&)> setInFile(std::string name, std::string key,
                                                         std::string value) {
  // An open that fails gives "open failed" and not a number, so a case that expects "-1" passes
  // only if the set itself was reached and refused.
  return [name, key, value](const std::string& dir) {
    const FilePtr config(QVL_Load((dir + "/" + name).c_str()));
    if (!config) return std::string("open failed");
    return std::to_string(QVL_SetString(config.get(), x(key), x(value)));
  };
}

std::function<std::string(const std::string&)> loadFile(std::string name) {
  return [name](const std::string& dir) {
    const FilePtr config(QVL_Load((dir + "/" + name).c_str()));
    return pointer(config.get());
  };
}

// Sets key to value on a new memory stream.
std::string setOnStream(const char* key, const std::string& value) {
  // Declared before the handle, so it is destroyed after it: the handle must not outlive the
  // stream it writes to.
  TestStream stream;
  const FilePtr config = open(stream.rw());
  if (!config) return "open failed";
  return std::to_string(QVL_SetString(config.get(), x(key), x(value)));
}

// A set made from inside an enumeration of the same handle, and its result.
struct NestedSet {
  // The handle being enumerated, which the callback needs for its set.
  QVL_File* file;
  int result;
};

// The context must point to a NestedSet. The set's result goes out through it, because the
// returned 1 does not become the enumeration's result: the case that uses this still expects 0
// from QVL_EnumerateKeys.
int setFromCallback(void* context, const xmlChar*, int) {
  auto& nested = *static_cast<NestedSet*>(context);
  nested.result = QVL_SetString(nested.file, x("inner"), x("1"));
  return 1;
}

// A valid callback for the cases whose section is at fault, since a NULL one is an error of its
// own.
int ignoreName(void*, const xmlChar*, int) { return 0; }

#ifndef _WIN32
// A folder path of count names of 83 euro signs (249 bytes each, below the
// 255 a name may take), each ending in '/'; made under dir by prepare.
std::string euroFolders(int count) {
  std::string folders;
  for (int i = 0; i < count; ++i) {
    // Each name is 83 * 3 = 249 bytes, 250 with its slash, so 4 folders make 1000 bytes and 16
    // make 4000. With "/" and "bad.xml" the longer path is 4008 bytes plus dir; where a path is
    // limited to 4096 bytes with its ending NUL, as on Linux, that leaves 87 for dir.
    for (int j = 0; j < 83; ++j) folders += "\xe2\x82\xac";
    folders += '/';
  }
  return folders;
}

// The broken document at dir/folders/bad.xml, its folders made first.
std::function<void(const std::string&)> brokenUnder(std::string folders) {
  return [folders](const std::string& dir) {
    // Makes every missing level at once and throws if it cannot. The folders argument already ends
    // in '/', so the file name follows it directly.
    fs::create_directories(dir + "/" + folders);
    writeFile(dir + "/" + folders + "bad.xml", kBroken);
  };
}
#endif

// libxml2's report of kBroken, the same on every release.
const std::string kBrokenCause = ": Opening and ending tag mismatch: c line 3 and b";

// Rows are filled by position: name, preparation, calls, expected result, expected text, then
// optional fields. A row that needs a late field has to spell out those before it, as the storage
// case does with {}, 0 and "". Cases on memory streams give no command arguments, having no file
// to name.
std::vector<FailureCase> makeCases() {
  std::vector<FailureCase> cases = {
    // A program's mistakes.
    {"a NULL stream", nothing, [](const std::string&) { return pointer(QVL_LoadRW(nullptr)); },
     "NULL", "src is NULL"},
    {"a NULL file name", nothing, [](const std::string&) { return pointer(QVL_Load(nullptr)); },
     "NULL", "QVL_Load: file is NULL"},
    {"a NULL handle", nothing,
     [](const std::string&) { return std::to_string(QVL_SetString(nullptr, x("k"), x("v"))); },
     "-1", "QVL_SetString: file is NULL"},
    {"a NULL key", nothing,
     [](const std::string&) {
       // The handle is a good one, so the NULL key is the only thing to refuse. The next two cases
       // do the same for the value and the callback.
       TestStream stream;
       const FilePtr config = open(stream.rw());
       return std::to_string(QVL_SetInteger(config.get(), nullptr, 1));
     },
     "-1", "QVL_SetInteger: key is NULL"},
    {"a NULL value", nothing,
     [](const std::string&) {
       TestStream stream;
       const FilePtr config = open(stream.rw());
       return std::to_string(QVL_GetDouble(config.get(), x("k"), nullptr));
     },
     "-1", "QVL_GetDouble: value is NULL"},
    {"a NULL callback", nothing,
     [](const std::string&) {
       TestStream stream;
       const FilePtr config = open(stream.rw());
       return std::to_string(QVL_EnumerateKeys(config.get(), x(""), nullptr, nullptr));
     },
     "-1", "QVL_EnumerateKeys: callback is NULL"},
    {"a set from inside an enumeration callback", nothing,
     [](const std::string&) {
       TestStream stream("<r a=\"1\"/>");
       const FilePtr config = open(stream.rw());
       // Starts at 0, so a callback that never ran would give "0" and fail the case, which expects
       // "-1".
       NestedSet nested{config.get(), 0};
       // The enumeration succeeds and leaves the text of the set it ran.
       if (QVL_EnumerateKeys(config.get(), x(""), setFromCallback, &nested) != 0)
         return std::string("enumeration failed");
       return std::to_string(nested.result);
     },
     "-1", "QVL_SetString: called from inside an enumeration callback of the same handle"},

    // Documents that do not parse: libxml2's message with where it found
    // the fault.
    {"a stream that is not a document", nothing,
     [](const std::string&) {
       TestStream stream(kBroken);
       // The temporary handle lives until the whole expression ends, so pointer still sees a valid
       // one if the open wrongly succeeds.
       return pointer(open(stream.rw()).get());
     },
     "NULL", "line 3, column "},
    {"a file that is not a document",
     file("bad.xml", kBroken),
     loadFile("bad.xml"),
     "NULL",
     "{dir}/bad.xml:3:",
     {"show", "{dir}/bad.xml"},
     3},
    // libxml2's advice on lifting a limit is said in the library's terms.
    {"a file deeper than libxml2 reads",
     file("deep.xml", repeated("<a>", 300) + repeated("</a>", 300)),
     loadFile("deep.xml"),
     "NULL",
     "{dir}/deep.xml:1:",
     {"show", "{dir}/deep.xml"},
     3,
     "",
     // (256 or 257 by release, as libxml2 counts the root or not)
     " (a limit of libxml2 the library keeps)"},
    {"a file that is not a document, to set in",
     file("bad.xml", kBroken),
     setInFile("bad.xml", "k", "v"),
     "open failed",
     "{dir}/bad.xml:3:",
     {"set", "{dir}/bad.xml", "k", "v"},
     3},

    // Refused keys and values: the rule each breaks.
    {"an empty component",
     file("s.xml", kStored),
     setInFile("s.xml", "a//b", "v"),
     "-1",
     "key \"a//b\": empty component",
     {"get", "{dir}/s.xml", "a//b"},
     2},
    {"a colon",
     file("s.xml", kStored),
     setInFile("s.xml", "a:b", "v"),
     "-1",
     "key \"a:b\": colon at byte 1",
     {"set", "{dir}/s.xml", "a:b", "v"},
     2},
    {"a name that cannot start so",
     file("s.xml", kStored),
     setInFile("s.xml", "a/1st", "v"),
     "-1",
     "key \"a/1st\": U+0031 at byte 2 cannot start an XML name",
     {"unset", "{dir}/s.xml", "a/1st"},
     2},
    {"xmlns last", nothing, [](const std::string&) { return setOnStream("a/xmlns", "v"); }, "-1",
     "key \"a/xmlns\": a last name \"xmlns\" would be read as a namespace declaration"},
    {"a key too deep", nothing,
     [](const std::string&) {
       // One name and 256 more make 257, the first depth past the limit of 256.
       std::string key = "k";
       for (int i = 0; i < 256; ++i) key += "/k";
       return setOnStream(key.c_str(), "v");
     },
     "-1", "more than 256 names deep"},
    {"a value that is not UTF-8",
     file("s.xml", kStored),
     setInFile("s.xml", "video/width", "caf\xff"),
     "-1",
     "value for \"video/width\": not valid UTF-8 at byte 3",
     {"set", "{dir}/s.xml", "video/width", "caf\xff"},
     4},
    {"a value with a character XML does not allow", nothing,
     [](const std::string&) { return setOnStream("k", "a\x01"); }, "-1",
     "value for \"k\": U+0001 at byte 1 is not allowed in XML"},
    {"a value too long to read back", nothing,
     [](const std::string&) { return setOnStream("big", std::string(10500000, 'v')); }, "-1",
     "value for \"big\" too long: the document would not read back"},
    {"a section that is a value",
     file("s.xml", kStored),
     [](const std::string& dir) {
       const FilePtr config(QVL_Load((dir + "/s.xml").c_str()));
       return std::to_string(QVL_EnumerateKeys(config.get(), x("k"), ignoreName, nullptr));
     },
     "-1",
     "section \"k\": a value, not a section",
     {"list", "{dir}/s.xml", "k"},
     1},
    {"a section that is not there", nothing,
     [](const std::string&) {
       TestStream stream;
       const FilePtr config = open(stream.rw());
       return std::to_string(QVL_EnumerateKeys(config.get(), x("audio"), ignoreName, nullptr));
     },
     "-1", "section \"audio\": not found"},

    // What a stream refused.
    {"a short write", nothing,
     [](const std::string&) {
       TestStream stream;
       const FilePtr config = open(stream.rw());
       // Set after the open, so that only the save can run short, and to the present size, so that
       // any growth is too much. The long value makes sure that the document grows.
       stream.capacity = stream.bytes().size();
       return std::to_string(QVL_SetString(config.get(), x("k"), x("longer than before")));
     },
     "-1", "stream: short write ("},
    {"a refused seek", nothing,
     [](const std::string&) {
       TestStream stream("<r/>");
       // Set before the open, since the open is the call that must fail.
       stream.refuseSeeks = true;
       return pointer(open(stream.rw()).get());
     },
     "NULL", "stream: refused the seek to offset 0"},
    {"a read error", nothing,
     [](const std::string&) {
       TestStream stream("<r a=\"1\"/>");
       // Offset 4 is the '=' of a 10-byte document, so the error comes after part of it could be
       // read; the expected text names the same offset.
       stream.readErrorAt = 4;
       return pointer(open(stream.rw()).get());
     },
     "NULL", "stream: read error at offset 4"},
#if SDL_MAJOR_VERSION >= 3
    {"a failed flush", nothing,
     [](const std::string&) {
       TestStream stream;
       const FilePtr config = open(stream.rw());
       // Set after the open, so that the flush refused is the one the set makes.
       stream.refuseFlushes = true;
       return std::to_string(QVL_SetString(config.get(), x("k"), x("v")));
     },
     "-1", "stream: flush failed"},
#endif
#if SDL_MAJOR_VERSION >= 3
    // A storage names the file's path in it, as a settings file names its own.
    {"a storage file that is not a document",
     file("bad.xml", kBroken),
     [](const std::string& dir) {
       SDL_Storage* storage = SDL_OpenFileStorage(dir.c_str());
       if (!storage) return std::string("no storage");
       // The handle is a temporary that is gone at the end of this statement, before the storage
       // under it is closed.
       const std::string result = pointer(FilePtr(QVL_LoadStorage(storage, "bad.xml")).get());
       SDL_CloseStorage(storage);
       return result;
     },
     "NULL",
     "bad.xml:3:",
     {},
     0,
     "",
     kBrokenCause},
#endif
#if SDL_MAJOR_VERSION >= 2 && !defined(_WIN32)
    // SDL 2 and SDL3 tell a stdio stream apart: refused at open.
    {"an appending stream", file("append.xml", "<r/>"),
     [](const std::string& dir) {
       // Opened for reading too, so the content can be read and the appending is what gets
       // refused.
       SDL_RWops* rw = SDL_RWFromFile((dir + "/append.xml").c_str(), "a+b");
       const std::string result = pointer(FilePtr(QVL_LoadRW(rw)).get());
       // A refused open leaves the stream to the caller, who still has to close it.
       SDL_RWclose(rw);
       return result;
     },
     "NULL", "stream: writes only at its end (opened for appending)"},
#else
    // SDL 1.2 (and SDL3's Windows streams) cannot tell before a write lands
    // at the end.
    {"an appending stream", file("append.xml", "<r/>"),
     [](const std::string& dir) {
       SDL_RWops* rw = SDL_RWFromFile((dir + "/append.xml").c_str(), "a+b");
       std::string result;
       {
         // The inner block ends the handle before the stream is closed. Were the open to fail, the
         // set would also answer -1, but for a NULL handle, and the expected text tells the two
         // apart.
         const FilePtr config(QVL_LoadRW(rw));
         result = std::to_string(QVL_SetString(config.get(), x("k"), x("v")));
       }
       SDL_RWclose(rw);
       return result;
     },
     "-1", "stream: writes only at its end (opened for appending)"},
#endif

#ifndef _WIN32
    // What the system refused a settings file.
    {"a directory",
     nothing,
     [](const std::string& dir) { return pointer(FilePtr(QVL_Load(dir.c_str())).get()); },
     "NULL",
     "{dir}: not a regular file",
     {"show", "{dir}"},
     3},
    {"a FIFO",
     [](const std::string& dir) { mkfifo((dir + "/fifo").c_str(), 0644); },
     loadFile("fifo"),
     "NULL",
     "{dir}/fifo: not a regular file",
     {"get", "{dir}/fifo", "k"},
     3},
    {"a file under a file",
     file("plain.xml", kStored),
     loadFile("plain.xml/x.xml"),
     "NULL",
     "{dir}/plain.xml/x.xml: open: Not a directory",
     {"get", "{dir}/plain.xml/x.xml", "k"},
     3},
    {"a read-only directory",
     [](const std::string& dir) {
       fs::create_directory(dir + "/ro");
       writeFile(dir + "/ro/s.xml", kStored);
       // Comes last, since the file could not be created without write permission. Read and
       // execute stay, so the file can still be found and opened, but nothing can be created or
       // renamed in the folder.
       fs::permissions(dir + "/ro", fs::perms::owner_read | fs::perms::owner_exec);
     },
     setInFile("ro/s.xml", "k", "new"),
     "-1",
     "{dir}/ro/s.xml: read-only",
     {"set", "{dir}/ro/s.xml", "k", "new"},
     4},
    // Names as the system has them go into the text as keys do: bytes that
    // are not UTF-8 and control characters escaped, one line of UTF-8.
    {"a file name that is not UTF-8",
     file("bad\xff\xfe.xml", kBroken),
     loadFile("bad\xff\xfe.xml"),
     "NULL",
     "{dir}/bad\\xff\\xfe.xml:3:",
     {"show", "{dir}/bad\xff\xfe.xml"},
     3,
     "",
     kBrokenCause},
    {"a folder name with a cut character and a tab",
     nothing,
     setInFile("cut\xe2\x82\t/s.xml", "k", "v"),
     "-1",
     "{dir}/cut\\xe2\\x82\\x09/s.xml: stat: No such file or directory",
     {"set", "{dir}/cut\xe2\x82\t/s.xml", "k", "v"},
     4},
    // A text longer than 1023 bytes loses the middle of its path, whole
    // characters only, and keeps the start and the cause.
    {"a path of 1 100 bytes",
     brokenUnder(euroFolders(4)),
     loadFile(euroFolders(4) + "bad.xml"),
     "NULL",
     "{dir}/\xe2\x82\xac",
     {"show", "{dir}/" + euroFolders(4) + "bad.xml"},
     3,
     "",
     kBrokenCause},
    {"a path of 4 KB",
     brokenUnder(euroFolders(16)),
     loadFile(euroFolders(16) + "bad.xml"),
     "NULL",
     "{dir}/\xe2\x82\xac",
     {"get", "{dir}/" + euroFolders(16) + "bad.xml", "k"},
     3,
     "",
     kBrokenCause},
    {"a missing directory",
     nothing,
     setInFile("no/such/dir.xml", "k", "v"),
     "-1",
     "{dir}/no/such/dir.xml: stat: No such file or directory",
     {"set", "{dir}/no/such/dir.xml", "k", "v"},
     4},
#endif
  };
  return cases;
}

}  // namespace

const std::vector<FailureCase>& failureCases() {
  // Built at the first call, and the reference stays good until the program exits. It must not be
  // called while another file's globals are being initialized: the rows copy strings such as
  // kBroken, which may not exist yet.
  static const std::vector<FailureCase> cases = makeCases();
  return cases;
}

std::string withDir(std::string text, const std::string& dir) {
  const std::string mark = "{dir}";
  for (std::size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at)) {
    text.replace(at, mark.size(), dir);
    // Goes on after the inserted folder, so a dir that itself contains "{dir}" is not expanded
    // again without end. With dir "/tmp/x", "{dir}/s.xml" becomes "/tmp/x/s.xml" and the search
    // resumes at 6.
    at += dir.size();
  }
  return text;
}

// Gives the owner full rights on each folder found under dir, but not on dir itself. Errors are
// ignored: a missing dir gives an end iterator and no loop, and a failed step ends the walk early.
void restorePermissions(const std::string& dir) {
  std::error_code ignored;
  for (auto it = fs::recursive_directory_iterator(dir, ignored);
       it != fs::recursive_directory_iterator(); it.increment(ignored)) {
    // Done before the iterator moves on, because that move opens this folder: one without read
    // permission can then still be entered. The mode is replaced, not added to, so group and
    // others lose their access.
    if (it->is_directory(ignored)) fs::permissions(it->path(), fs::perms::owner_all, ignored);
  }
}
