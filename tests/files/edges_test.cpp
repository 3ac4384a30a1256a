// The edges of a settings file: when it is made and when not, what it keeps
// of the file it replaces, what cannot be opened or written, what saves
// leave beside it, what becomes of it under an open handle, and which file a
// relative name is.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support.h"

namespace files {
namespace {

const std::string kName = "settings.xml";

struct stat statOf(const std::string& path) {
  struct stat info {};
  lstat(path.c_str(), &info);
  return info;
}

mode_t modeOf(const std::string& path) { return statOf(path).st_mode & 07777; }

// Sets the file's times far in the past, so that any write shows.
void age(const std::string& path) {
  const timespec past[2] = {{1000000000, 0}, {1000000000, 0}};
  utimensat(AT_FDCWD, path.c_str(), past, AT_SYMLINK_NOFOLLOW);
}
bool untouchedSinceAged(const std::string& path) {
  const struct stat info = statOf(path);
  return info.st_mtim.tv_sec == 1000000000 && info.st_mtim.tv_nsec == 0;
}

// Keeps the process's umask for the test's length.
class Umask {
 public:
  explicit Umask(mode_t mask) : previous_(umask(mask)) {}
  ~Umask() { umask(previous_); }
  Umask(const Umask&) = delete;
  Umask& operator=(const Umask&) = delete;

 private:
  mode_t previous_;
};

TEST(Edges, AMissingFileIsMadeOnlyByTheFirstSuccessfulSet) {
  const struct {
    mode_t mask;
    mode_t mode;
  } cases[] = {{022, 0644}, {027, 0640}, {077, 0600}, {0, 0666}};
  for (const auto& c : cases) {
    ScratchDir dir;
    const std::string path = dir / kName;
    const Umask mask(c.mask);
    const Handle file = load(path);
    ASSERT_TRUE(file);
    Sint32 number = -1;
    EXPECT_EQ(QVL_GetInteger(file.get(), x("video/width"), &number), 0);
    EXPECT_EQ(number, 0);
    EXPECT_EQ(QVL_SetString(file.get(), x("bad key"), x("v")), -1);
    EXPECT_EQ(QVL_SetString(file.get(), x("name"), x("caf\xff")), -1);
    EXPECT_EQ(QVL_SetString(file.get(), x("name"), x("\x01")), -1);
    EXPECT_TRUE(entries(dir.path()).empty()) << "umask " << c.mask;
    ASSERT_EQ(QVL_SetInteger(file.get(), x("video/width"), 640), 0);
    // The read of the missing value added its element, which the save writes.
    EXPECT_EQ(readFile(path), kDeclaration +
                                  "<Quarvel>\n  <video width=\"640\">\n    <width/>\n  </video>\n"
                                  "</Quarvel>\n");
    EXPECT_EQ(modeOf(path), c.mode) << "umask " << c.mask;
    EXPECT_EQ(entries(dir.path()), std::vector<std::string>{kName});
  }
}

TEST(Edges, OpensAndReadsWriteNothingAndTheRootIsRenamedByTheFirstSet) {
  ScratchDir dir;
  const std::string path = dir / kName;
  const std::string foreign = "<settings   a='1'><x>7</x></settings>\n";
  writeFile(path, foreign);
  age(path);
  const Handle file = load(path);
  ASSERT_TRUE(file);
  EXPECT_EQ(get(file.get(), "a"), "1");
  EXPECT_EQ(get(file.get(), "x"), "7");
  EXPECT_EQ(QVL_SetInteger(file.get(), x("a//b"), 1), -1);
  EXPECT_EQ(readFile(path), foreign);
  EXPECT_TRUE(untouchedSinceAged(path));
  ASSERT_EQ(QVL_SetInteger(file.get(), x("b"), 2), 0);
  EXPECT_EQ(readFile(path), kDeclaration + "<Quarvel a=\"1\" b=\"2\">\n  <x>7</x>\n</Quarvel>\n");
}

TEST(Edges, AShorterDocumentSimplyReplacesTheFile) {
  ScratchDir dir;
  const std::string path = dir / kName;
  const Handle file = load(path);
  ASSERT_TRUE(file);
  ASSERT_EQ(QVL_SetString(file.get(), x("k"), x(std::string(4000, 'v'))), 0);
  ASSERT_EQ(QVL_SetString(file.get(), x("k"), x("v")), 0);
  EXPECT_EQ(readFile(path), kDeclaration + "<Quarvel k=\"v\"/>\n");
}

TEST(Edges, PermissionBitsAreKept) {
  const Umask mask(077);  // the old file's bits count, not the umask
  for (const mode_t mode : {0600, 0640, 0644, 0660, 0604, 0755}) {
    ScratchDir dir;
    const std::string path = dir / kName;
    writeFile(path, "<Quarvel/>");
    ASSERT_EQ(chmod(path.c_str(), mode), 0);
    const Handle file = load(path);
    ASSERT_TRUE(file);
    ASSERT_EQ(QVL_SetInteger(file.get(), x("a"), 1), 0) << std::oct << mode;
    EXPECT_EQ(modeOf(path), mode) << std::oct << mode;
    ASSERT_EQ(QVL_SetInteger(file.get(), x("a"), 2), 0);
    EXPECT_EQ(modeOf(path), mode) << std::oct << mode;
    EXPECT_EQ(readFile(path), kDeclaration + "<Quarvel a=\"2\"/>\n");
  }
}

// The link stays, pointing where it did, and the file it names is replaced,
// with the temporary file beside that one.
TEST(Edges, ASymbolicLinkIsFollowed) {
  const struct {
    bool otherDirectory;
    bool absolute;
  } cases[] = {{false, false}, {false, true}, {true, false}, {true, true}};
  for (const auto& c : cases) {
    ScratchDir dir;
    ScratchDir other;
    const std::string target = (c.otherDirectory ? other : dir) / "real.xml";
    writeFile(target, "<Quarvel a=\"1\"/>");
    std::string named = target;
    if (!c.absolute)
      named = c.otherDirectory
                  ? "../" + other.path().substr(other.path().rfind('/') + 1) + "/real.xml"
                  : "real.xml";
    const std::string link = dir / kName;
    ASSERT_EQ(symlink(named.c_str(), link.c_str()), 0);
    {
      const Handle file = load(link);
      ASSERT_TRUE(file);
      EXPECT_EQ(get(file.get(), "a"), "1");
      ASSERT_EQ(QVL_SetInteger(file.get(), x("b"), 2), 0);
    }
    EXPECT_TRUE(S_ISLNK(statOf(link).st_mode));
    char buffer[4096];
    const ssize_t length = readlink(link.c_str(), buffer, sizeof buffer);
    EXPECT_EQ(std::string(buffer, length > 0 ? static_cast<std::size_t>(length) : 0), named);
    EXPECT_EQ(readFile(target), kDeclaration + "<Quarvel a=\"1\" b=\"2\"/>\n");
    const std::vector<std::string> expected = c.otherDirectory
                                                  ? std::vector<std::string>{kName}
                                                  : std::vector<std::string>{"real.xml", kName};
    EXPECT_EQ(entries(dir.path()), expected);
    if (c.otherDirectory) {
      EXPECT_EQ(entries(other.path()), std::vector<std::string>{"real.xml"});
    }
  }
}

// No write permission bit on the file or its directory: the handle opens and
// reads, every set returns -1 with nothing written, even for the superuser;
// made writable again, the next set saves the refused values too.
TEST(Edges, AReadOnlyFileOrDirectoryRefusesEverySet) {
  const struct {
    mode_t file;
    mode_t directory;
    bool exists;
  } cases[] = {
      {0444, 0755, true}, {0400, 0700, true},  {0644, 0555, true},
      {0444, 0555, true}, {0644, 0555, false},
  };
  const std::string document = kDeclaration + "<Quarvel a=\"1\"/>\n";
  for (const auto& c : cases) {
    ScratchDir dir;
    const std::string path = dir / kName;
    if (c.exists) {
      writeFile(path, document);
      ASSERT_EQ(chmod(path.c_str(), c.file), 0);
      age(path);
    }
    const Handle file = load(path);
    ASSERT_TRUE(file);
    ASSERT_EQ(chmod(dir.path().c_str(), c.directory), 0);
    EXPECT_EQ(QVL_SetInteger(file.get(), x("b"), 2), -1)
        << std::oct << c.file << " " << c.directory;
    EXPECT_EQ(QVL_SetString(file.get(), x("c"), x("3")), -1);
    if (c.exists) {
      EXPECT_EQ(get(file.get(), "a"), "1");
    }
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
    EXPECT_EQ(entries(dir.path()),
              c.exists ? std::vector<std::string>{kName} : std::vector<std::string>{});
    if (c.exists) {
      EXPECT_EQ(readFile(path), document);
      EXPECT_TRUE(untouchedSinceAged(path));
      ASSERT_EQ(chmod(path.c_str(), 0644), 0);
    }
    ASSERT_EQ(QVL_SetInteger(file.get(), x("d"), 4), 0);
    EXPECT_EQ(readFile(path), kDeclaration + "<Quarvel" + (c.exists ? " a=\"1\"" : "") +
                                  " b=\"2\" c=\"3\" d=\"4\"/>\n");
  }
}

// A directory, a FIFO without a writer, and a device: NULL at once (the alarm
// ends a test that would block), nothing written.
TEST(Edges, OnlyARegularFileOpens) {
  ScratchDir dir;
  const std::string fifo = dir / "fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  ASSERT_EQ(mkdir((dir / "sub").c_str(), 0755), 0);
  for (const std::string& path : {fifo, dir / "sub", std::string("/dev/null")}) {
    alarm(10);
    EXPECT_EQ(QVL_Load(path.c_str()), nullptr) << path;
    alarm(0);
  }
  EXPECT_TRUE(S_ISFIFO(statOf(fifo).st_mode));
  EXPECT_TRUE(entries(dir / "sub").empty());
  EXPECT_EQ(QVL_Load(nullptr), nullptr);
}

TEST(Edges, UnreadableContentIsRefusedAndLeftAlone) {
  const std::string cases[] = {
      "not xml",
      "<a><b></a>",
      "<a/><b/>",
      "<?xml version=\"1.0\"?>",
      "<?xml version=\"1.0\" encoding=\"x-no-such-encoding\"?><a/>",
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><a b=\"caf\xff\"/>",
      std::string("\xff\xfe<\0a\0", 6),
  };
  for (const std::string& bytes : cases) {
    ScratchDir dir;
    const std::string path = dir / kName;
    writeFile(path, bytes);
    age(path);
    EXPECT_EQ(QVL_Load(path.c_str()), nullptr) << bytes;
    EXPECT_EQ(readFile(path), bytes);
    EXPECT_TRUE(untouchedSinceAged(path));
    EXPECT_EQ(entries(dir.path()), std::vector<std::string>{kName});
  }
}

// A NUL byte ends the content, as on a stream: a zero-filled file (what some
// file systems leave after a crash of a program writing in place) is an
// empty configuration, and bytes after a document's NUL are not read. Opening
// writes nothing; the first set replaces the file with the document alone.
TEST(Edges, ANulByteEndsTheContent) {
  const struct {
    std::string stored;
    std::string afterSet;
  } cases[] = {
      {std::string(4096, '\0'), kDeclaration + "<Quarvel a=\"1\"/>\n"},
      {"<r b=\"2\"/>" + std::string(1, '\0') + "junk <",
       kDeclaration + "<Quarvel b=\"2\" a=\"1\"/>\n"},
  };
  for (const auto& c : cases) {
    ScratchDir dir;
    const std::string path = dir / kName;
    writeFile(path, c.stored);
    age(path);
    QVL_File* file = QVL_Load(path.c_str());
    ASSERT_NE(file, nullptr);
    EXPECT_TRUE(untouchedSinceAged(path));
    EXPECT_EQ(QVL_SetInteger(file, reinterpret_cast<const xmlChar*>("a"), 1), 0);
    QVL_Free(file);
    EXPECT_EQ(readFile(path), c.afterSet);
  }
}

TEST(Edges, AThousandSetsLeaveOnlyTheFile) {
  ScratchDir dir;
  const std::string path = dir / kName;
  const Handle file = load(path);
  ASSERT_TRUE(file);
  for (int i = 0; i < 1000; ++i) {
    ASSERT_EQ(QVL_SetInteger(file.get(), x("round/key" + std::to_string(i % 10)), i), 0) << i;
  }
  EXPECT_EQ(entries(dir.path()), std::vector<std::string>{kName});
  EXPECT_EQ(valueInFile(path, "round/key9"), "999");
  EXPECT_EQ(valueInFile(path, "round/key0"), "990");
}

// Temporary files of this file's saves, as a crash leaves them, go with the
// next save that holds the lock (not with an open or a read): regular files
// of exactly the names saves make, a dot, the file's name, ".quarvel-" and
// twelve digits. Whatever else looks like one stays.
TEST(Edges, OnlyTheTemporaryFilesSavesMakeAreRemovedByTheNextSave) {
  enum Kind { regular, directory, link };
  struct Entry {
    std::string name;
    Kind kind;
    bool removed;
  };
  const std::string prefix = "." + kName + ".quarvel-";
  const std::vector<Entry> table = {
      {prefix + "987654321098", regular, true},
      {prefix + "000000000123", regular, true},
      {prefix + "123", regular, false},  // too short
      {prefix, regular, false},
      {prefix + "old", regular, false},
      {prefix + "9876543210987", regular, false},  // too long
      {prefix + "98765432109x", regular, false},
      {prefix + "-98765432109", regular, false},
      {prefix + "555555555555", directory, false},
      {prefix + "666666666666", link, false},
      {".other.xml.quarvel-123456789012", regular, false},
      {kName + ".quarvel-123456789012", regular, false},
      {"." + kName + ".quarvel", regular, false},
      {"." + kName + ".bak", regular, false},
  };
  ScratchDir dir;
  const std::string path = dir / kName;
  writeFile(path, "<Quarvel/>");
  writeFile(dir / "target.xml", "<Quarvel/>");
  std::vector<std::string> kept = {kName, "target.xml"};
  for (const Entry& entry : table) {
    const std::string at = dir / entry.name;
    if (entry.kind == regular) writeFile(at, "<Quarvel half=\"");
    if (entry.kind == directory) {
      ASSERT_EQ(mkdir(at.c_str(), 0755), 0);
    }
    if (entry.kind == link) {
      ASSERT_EQ(symlink("target.xml", at.c_str()), 0);
    }
    if (!entry.removed) kept.push_back(entry.name);
  }
  std::sort(kept.begin(), kept.end());
  const std::vector<std::string> before = entries(dir.path());
  const Handle file = load(path);
  ASSERT_TRUE(file);
  EXPECT_EQ(get(file.get(), "a"), "");
  EXPECT_EQ(QVL_SetInteger(file.get(), x("bad key"), 1), -1);
  EXPECT_EQ(entries(dir.path()), before);
  ASSERT_EQ(QVL_SetInteger(file.get(), x("a"), 1), 0);
  EXPECT_EQ(entries(dir.path()), kept);
  EXPECT_EQ(readFile(dir / "target.xml"), "<Quarvel/>");
}

// A name too long to be kept whole in the temporary file's name beside it
// (".<name>.quarvel-" and twelve digits past the file system's 255 bytes)
// is still saved: its temporary file's name is cut.
TEST(Edges, NamesAtAndAroundTheLengthLimitAreSaved) {
  for (const std::size_t length : {230u, 233u, 234u, 235u, 240u, 254u, 255u}) {
    SCOPED_TRACE(std::to_string(length) + " bytes");
    ScratchDir dir;
    // Two-byte characters, so that a cut could fall inside one.
    std::string name(length % 2, 'n');
    while (name.size() < length) name += "\xc3\xa9";
    const std::string path = dir / name;
    const Handle file = load(path);
    ASSERT_TRUE(file);
    ASSERT_EQ(QVL_SetInteger(file.get(), x("a"), 1), 0);
    ASSERT_EQ(QVL_SetInteger(file.get(), x("b"), 2), 0);
    EXPECT_EQ(readFile(path), kDeclaration + "<Quarvel a=\"1\" b=\"2\"/>\n");
    EXPECT_EQ(entries(dir.path()), std::vector<std::string>{name});
  }
}

// Writes that fail (a file size limit) after the lock is taken: the file is as
// it was, a file the lock made is removed again, no temporary file remains,
// and the values reach the file with the first save that succeeds. In a
// child, as the limit holds for the whole process.
TEST(Edges, AFailedSaveLeavesTheFileAsItWasAndNothingBeside) {
  for (const bool exists : {false, true}) {
    ScratchDir dir;
    const std::string path = dir / kName;
    const std::string document = kDeclaration + "<Quarvel a=\"1\"/>\n";
    if (exists) writeFile(path, document);
    int report[2];
    int resume[2];
    ASSERT_EQ(pipe(report), 0);
    ASSERT_EQ(pipe(resume), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      const Handle file = load(path);
      rlimit limit{};
      const bool limited = file && limitFileSize(16, &limit);
      const char failed = limited && QVL_SetInteger(file.get(), x("b"), 2) == -1 ? 'y' : 'n';
      // The parent looks at the directory while the handle is still open.
      char go;
      if (write(report[1], &failed, 1) != 1 || read(resume[0], &go, 1) != 1) _exit(2);
      _exit(setrlimit(RLIMIT_FSIZE, &limit) == 0 && QVL_SetInteger(file.get(), x("c"), 3) == 0 ? 0
                                                                                               : 1);
    }
    close(report[1]);
    close(resume[0]);
    char failed = 0;
    ASSERT_EQ(read(report[0], &failed, 1), 1);
    EXPECT_EQ(failed, 'y');
    EXPECT_EQ(entries(dir.path()),
              exists ? std::vector<std::string>{kName} : std::vector<std::string>{});
    if (exists) {
      EXPECT_EQ(readFile(path), document);
    }
    ASSERT_EQ(write(resume[1], "g", 1), 1);
    int status = -1;
    waitpid(child, &status, 0);
    close(report[0]);
    close(resume[1]);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(readFile(path),
              kDeclaration + "<Quarvel" + (exists ? " a=\"1\"" : "") + " b=\"2\" c=\"3\"/>\n");
    EXPECT_EQ(entries(dir.path()), std::vector<std::string>{kName});
  }
}

// What becomes of the file under an open handle that has read it and saved
// once, before the handle's next set. Gone, emptied or zero-filled, it holds
// no one's document: the set writes the handle's whole document. Replaced by
// another writer's file, that document is the one the set goes into. What
// cannot be taken in fails the set saying why and is left alone; once it is
// gone, the next set writes the whole document with the refused value.
TEST(Edges, TheFileChangedUnderAnOpenHandle) {
  const std::string whole = kDeclaration + "<Quarvel opened=\"1\" saved=\"2\" next=\"3\"/>\n";
  const struct {
    const char* name;
    void (*change)(const std::string& path);
    std::string after;    // the file after the set; empty: the set fails
    std::string failure;  // how the set's failure text goes on after the file's name
  } cases[] = {
      {"removed", [](const std::string& path) { unlink(path.c_str()); }, whole, ""},
      {"emptied", [](const std::string& path) { writeFile(path, ""); }, whole, ""},
      {"zero-filled", [](const std::string& path) { writeFile(path, std::string(64, '\0')); },
       whole, ""},
      {"only whitespace", [](const std::string& path) { writeFile(path, " \n\t\n"); }, whole, ""},
      {"replaced",
       [](const std::string& path) {
         writeFile(path + ".new", kDeclaration + "<Quarvel theirs=\"4\"/>\n");
         rename((path + ".new").c_str(), path.c_str());
       },
       kDeclaration + "<Quarvel theirs=\"4\" next=\"3\"/>\n", ""},
      {"not a document", [](const std::string& path) { writeFile(path, "not xml"); }, "", ":1:1: "},
      {"no permission bits", [](const std::string& path) { chmod(path.c_str(), 0); }, "",
       ": read-only"},
  };
  for (const auto& c : cases) {
    ScratchDir dir;
    const std::string path = dir / kName;
    writeFile(path, kDeclaration + "<Quarvel opened=\"1\"/>\n");
    const Handle file = load(path);
    ASSERT_TRUE(file);
    ASSERT_EQ(QVL_SetInteger(file.get(), x("saved"), 2), 0) << c.name;
    c.change(path);
    const std::string before = readFile(path);
    if (!c.after.empty()) {
      EXPECT_EQ(QVL_SetInteger(file.get(), x("next"), 3), 0) << c.name;
      EXPECT_EQ(readFile(path), c.after) << c.name;
      EXPECT_EQ(entries(dir.path()), std::vector<std::string>{kName}) << c.name;
      continue;
    }
    EXPECT_EQ(QVL_SetInteger(file.get(), x("next"), 3), -1) << c.name;
    const std::string failure = QVL_GetError();
    EXPECT_EQ(failure.substr(0, path.size() + c.failure.size()), path + c.failure) << c.name;
    EXPECT_EQ(readFile(path), before) << c.name;
    ASSERT_EQ(unlink(path.c_str()), 0);
    EXPECT_EQ(QVL_SetInteger(file.get(), x("last"), 4), 0) << c.name;
    EXPECT_EQ(readFile(path),
              kDeclaration + "<Quarvel opened=\"1\" saved=\"2\" next=\"3\" last=\"4\"/>\n")
        << c.name;
  }
}

// Keeps the process in another working folder until it ends.
class WorkingFolder {
 public:
  explicit WorkingFolder(const std::string& folder) : previous_(getcwd(nullptr, 0)) {
    entered_ = chdir(folder.c_str()) == 0;
  }
  ~WorkingFolder() {
    if (previous_ && chdir(previous_) != 0) ADD_FAILURE() << "no way back to " << previous_;
    free(previous_);
  }
  WorkingFolder(const WorkingFolder&) = delete;
  WorkingFolder& operator=(const WorkingFolder&) = delete;
  bool entered() const { return entered_; }

 private:
  char* previous_;
  bool entered_ = false;
};

// A relative name is the file of the working folder at the open: after a
// change of folder the handle saves there still (the file removed meanwhile
// too), and failure texts give the name as the program gave it. A working
// folder that is gone at the open fails it, saying so.
TEST(Edges, ARelativeNameIsResolvedOnceAtTheOpen) {
  ScratchDir dir;
  ScratchDir elsewhere;
  const std::string path = dir / kName;
  writeFile(path, kDeclaration + "<Quarvel opened=\"1\"/>\n");
  {
    WorkingFolder in(dir.path());
    ASSERT_TRUE(in.entered());
    const Handle file = load(kName);
    ASSERT_TRUE(file);
    WorkingFolder moved(elsewhere.path());
    ASSERT_TRUE(moved.entered());
    ASSERT_EQ(QVL_SetInteger(file.get(), x("a"), 1), 0);
    EXPECT_EQ(readFile(path), kDeclaration + "<Quarvel opened=\"1\" a=\"1\"/>\n");
    ASSERT_EQ(chmod(path.c_str(), 0444), 0);
    EXPECT_EQ(QVL_SetInteger(file.get(), x("b"), 2), -1);
    EXPECT_EQ(std::string(QVL_GetError()), kName + ": read-only");
    ASSERT_EQ(unlink(path.c_str()), 0);
    ASSERT_EQ(QVL_SetInteger(file.get(), x("c"), 3), 0);
    EXPECT_EQ(readFile(path), kDeclaration + "<Quarvel opened=\"1\" a=\"1\" b=\"2\" c=\"3\"/>\n");
    EXPECT_TRUE(entries(elsewhere.path()).empty());
  }
  ScratchDir gone;
  WorkingFolder in(gone.path());
  ASSERT_TRUE(in.entered());
  ASSERT_EQ(rmdir(gone.path().c_str()), 0);
  EXPECT_EQ(QVL_Load(kName.c_str()), nullptr);
  EXPECT_EQ(std::string(QVL_GetError()), kName + ": the working folder: No such file or directory");
}

}  // namespace
}  // namespace files
