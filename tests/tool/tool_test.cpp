// The quarvel command-line tool, run as a process: every command, and every
// way each can fail, with the exact output, message and exit status; the
// library's table of failures (support/failure_cases.cpp) through the tool.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "failure_cases.h"
#include "helpers.h"
#include "quarvel.h"

namespace fs = std::filesystem;

namespace {

const std::string kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
const std::string kEmptyConfiguration = kDeclaration + "<Quarvel/>\n";
const std::string kIntegerRule = "not an integer (an optional sign and decimal digits)";
const std::string kDoubleRule =
    "not a number (decimal digits with an optional point, sign and exponent)";

struct Result {
  int status = -1;  // the exit status, or -1 when the tool did not exit normally
  std::string out;
  std::string err;
};

// What the child process gets besides its arguments.
struct Conditions {
  std::optional<rlim_t> fileSizeLimit;  // RLIMIT_FSIZE, with SIGXFSZ ignored
  std::string stdoutPath;               // instead of a capture file
  unsigned alarmSeconds = 0;            // SIGALRM ends a tool that runs longer
  std::optional<rlim_t> addressSpace;   // RLIMIT_AS, in bytes
};

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFile(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

class ToolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "quarvel-tool-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string path(const std::string& name) const { return (dir_ / name).string(); }

  // Runs the tool with args in the test's directory, reading its stdout and
  // stderr through pipes (which no file size limit applies to).
  Result run(const std::vector<std::string>& args, const Conditions& setup = {}) const {
    std::vector<char*> argv;
    std::string tool = QUARVEL_TOOL;
    argv.push_back(tool.data());
    std::vector<std::string> copies(args);
    for (std::string& arg : copies) argv.push_back(arg.data());
    argv.push_back(nullptr);

    Result result;
    int out[2];
    int err[2];
    if (pipe(out) != 0) return result;
    if (pipe(err) != 0) return result;
    const pid_t pid = fork();
    if (pid == 0) {
      const int outFd =
          setup.stdoutPath.empty() ? out[1] : open(setup.stdoutPath.c_str(), O_WRONLY);
      if (outFd < 0 || dup2(outFd, 1) < 0 || dup2(err[1], 2) < 0) _exit(127);
      if (chdir(dir_.c_str()) != 0) _exit(127);
      if (setup.fileSizeLimit) {
        signal(SIGXFSZ, SIG_IGN);  // writes then fail with EFBIG instead
        const rlimit limit{*setup.fileSizeLimit, *setup.fileSizeLimit};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(127);
      }
      if (setup.addressSpace) {
        const rlimit limit{*setup.addressSpace, *setup.addressSpace};
        if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(127);
      }
      if (setup.alarmSeconds) alarm(setup.alarmSeconds);  // survives the exec
      execv(argv[0], argv.data());
      _exit(127);
    }
    close(out[1]);
    close(err[1]);
    drain({{out[0], &result.out}, {err[0], &result.err}});
    int status = 0;
    if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status)) {
      result.status = WEXITSTATUS(status);
    }
    return result;
  }

  // Reads every pipe to its end, whichever the child writes first.
  static void drain(std::vector<std::pair<int, std::string*>> pipes) {
    std::vector<pollfd> fds;
    for (const auto& entry : pipes) fds.push_back({entry.first, POLLIN, 0});
    std::size_t open = fds.size();
    char buffer[4096];
    while (open > 0 && poll(fds.data(), fds.size(), -1) > 0) {
      for (std::size_t i = 0; i < fds.size(); ++i) {
        if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        const ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
        if (got > 0) {
          pipes[i].second->append(buffer, static_cast<std::size_t>(got));
          continue;
        }
        close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      }
    }
  }

  // Expects a failure with that exit status: nothing on stdout, exactly one
  // line.
  void expectFailure(const std::vector<std::string>& args, int status,
                     const std::string& message) const {
    const Result result = run(args);
    EXPECT_EQ(result.status, status);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "quarvel: " + message + "\n");
  }

  // The same, for the one line of a message the system's part of which is
  // not fixed here: it names the object, start.
  void expectFailureAbout(const std::vector<std::string>& args, int status,
                          const std::string& start, const Conditions& setup = {}) const {
    const Result result = run(args, setup);
    EXPECT_EQ(result.status, status);
    EXPECT_EQ(result.out, "");
    expectOneLineAbout(result.err, start);
  }

  static void expectOneLineAbout(const std::string& err, const std::string& start) {
    EXPECT_EQ(err.rfind("quarvel: " + start, 0), 0u) << err;
    EXPECT_EQ(err.find('\n'), err.size() - 1) << err;
  }

  void expectSuccess(const std::vector<std::string>& args, const std::string& out) const {
    const Result result = run(args);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, out);
    EXPECT_EQ(result.err, "");
  }

  fs::path dir_;
};

TEST_F(ToolTest, VersionComesFromTheLinkedLibrary) {
#ifdef QVL_SDL3
  const int version = QVL_Version();
  expectSuccess({"--version"}, "quarvel " + std::to_string(SDL_VERSIONNUM_MAJOR(version)) + "." +
                                   std::to_string(SDL_VERSIONNUM_MINOR(version)) + "." +
                                   std::to_string(SDL_VERSIONNUM_MICRO(version)) + "\n");
#else
  const SDL_version* version = QVL_Linked_Version();
  expectSuccess({"--version"}, "quarvel " + std::to_string(version->major) + "." +
                                   std::to_string(version->minor) + "." +
                                   std::to_string(version->patch) + "\n");
#endif
}

TEST_F(ToolTest, HelpDescribesEveryCommandAndTheExitStatuses) {
  const Result result = run({"--help"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.out.rfind("Usage: quarvel get [--default VALUE] [TYPE] FILE KEY\n"
                             "       quarvel set [TYPE] FILE KEY VALUE [KEY VALUE]...\n"
                             "       quarvel unset FILE KEY [KEY]...\n"
                             "       quarvel list FILE [SECTION]\n"
                             "       quarvel show FILE\n"
                             "       quarvel --help | -h | help | COMMAND --help\n"
                             "       quarvel --version\n",
                             0),
            0u);
  EXPECT_NE(result.out.find("A key that is not there fails with \"no such key\"."),
            std::string::npos);
  EXPECT_NE(result.out.find("Exit status: 0 on success; 1 for a key or section that is not "
                            "there;\n2 for a usage error"),
            std::string::npos);
  EXPECT_NE(result.out.find("3 for a FILE that cannot be read or is not a configuration; 4 for "
                            "a set\nor unset that could not be made or saved; 5 when"),
            std::string::npos);
  // Every way of asking prints the same, and touches no file.
  const std::string f = path("f.xml");
  for (const std::vector<std::string>& args : {std::vector<std::string>{"-h"},
                                               {"help"},
                                               {"get", "--help"},
                                               {"set", "--int", "--help"},
                                               {"show", "--help", f},
                                               {"list", "--help"},
                                               {"unset", "--help", f, "k"}}) {
    expectSuccess(args, result.out);
  }
  EXPECT_FALSE(fs::exists(f));
}

TEST_F(ToolTest, UsageErrorsExitWithTwo) {
  const std::string f = path("f.xml");
  const struct {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{}, "no command given"},
      {{"frob"}, "unknown command \"frob\""},
      {{"get", f}, "get takes FILE KEY, given 1 operand(s)"},
      {{"get", f, "k", "extra"}, "get takes FILE KEY, given 3 operand(s)"},
      {{"show"}, "show takes FILE, given 0 operand(s)"},
      {{"set", f, "k"}, "set takes FILE KEY VALUE [KEY VALUE]..., given 2 operand(s)"},
      {{"set", f, "k", "1", "k2"}, "set takes FILE KEY VALUE [KEY VALUE]..., given 4 operand(s)"},
      {{"set", "--int", "--double", f, "k", "1"},
       "set: give at most one of --int, --int64, --double and --bool"},
      {{"get", "--bool", "--int64", f, "k"},
       "get: give at most one of --int, --int64, --double and --bool"},
      {{"set", "--default", "1", f, "k", "1"}, "set: unknown option \"--default\""},
      {{"get", f, "k", "--default"}, "get takes FILE KEY, given 3 operand(s)"},
      {{"get", "--default"}, "--default takes a VALUE"},
      {{"get", "--default", "x", "--int", f, "k"}, "get: default \"x\" refused: " + kIntegerRule},
      {{"get", "--default", "maybe", "--bool", f, "k"},
       "get: default \"maybe\" refused: not a boolean (true, false, 1 or 0)"},
      {{"set", "--float", f, "k", "1"}, "set: unknown option \"--float\""},
      {{"get", "--float", f, "k"}, "get: unknown option \"--float\""},
      {{"show", "--all", f}, "show: unknown option \"--all\""},
      {{"unset", f}, "unset takes FILE KEY [KEY]..., given 1 operand(s)"},
      {{"list"}, "list takes FILE [SECTION], given 0 operand(s)"},
      {{"list", f, "a", "b"}, "list takes FILE [SECTION], given 3 operand(s)"},
      {{"--help", "get"}, "--help takes no arguments"},
      {{"help", "get"}, "help takes no arguments"},
      {{"-h", "get"}, "-h takes no arguments"},
      {{"--version", "x"}, "--version takes no arguments"},
  };
  for (const auto& c : cases) {
    const Result result = run(c.args);
    EXPECT_EQ(result.status, 2) << c.message;
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "quarvel: " + c.message + " (see quarvel --help)\n");
  }
  EXPECT_FALSE(fs::exists(f));
}

TEST_F(ToolTest, SetCreatesAMissingFileWithExactlyTheDocument) {
  const std::string f = path("new.xml");
  expectSuccess({"set", f, "player/name", "Ann Lee"}, "");
  EXPECT_EQ(readFile(f), kDeclaration + "<Quarvel>\n  <player name=\"Ann Lee\"/>\n</Quarvel>\n");
  expectSuccess({"get", f, "player/name"}, "Ann Lee\n");
}

TEST_F(ToolTest, SetStoresStringsAndNumbersInOneFile) {
  const std::string f = path("settings.xml");
  expectSuccess({"set", "--int", f, "video/width", "640"}, "");
  expectSuccess({"set", "--double", f, "volume", "0.5"}, "");
  expectSuccess({"set", f, "title", "--not-an-option"}, "");  // options end before FILE
  expectSuccess({"set", f, "video/width", "800"}, "");
  EXPECT_EQ(readFile(f), kDeclaration +
                             "<Quarvel volume=\"5.000000e-01\" title=\"--not-an-option\">\n"
                             "  <video width=\"800\"/>\n</Quarvel>\n");
  expectSuccess({"show", f}, readFile(f));
}

TEST_F(ToolTest, DoubleDashEndsTheOptions) {
  expectSuccess({"set", "--int", "--", "--odd.xml", "n", "-5"}, "");
  expectSuccess({"get", "--", "--odd.xml", "n"}, "-5\n");
  const Result result = run({"get", "--odd.xml", "n"});
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.err, "quarvel: get: unknown option \"--odd.xml\" (see quarvel --help)\n");
  expectSuccess({"show", "--", "--odd.xml"}, readFile(path("--odd.xml")));
}

TEST_F(ToolTest, NumbersInTheToolsSyntaxAreStoredAsTheLibraryFormatsThem) {
  const std::string f = path("n.xml");
  const struct {
    const char* option;
    const char* given;
    const char* stored;
  } cases[] = {
      {"--int", "0", "0"},
      {"--int", "+7", "7"},
      {"--int", "007", "7"},
      {"--int", "-2147483648", "-2147483648"},
      {"--int", "2147483647", "2147483647"},
      {"--double", "0.5", "5.000000e-01"},
      {"--double", "-1.5e-3", "-1.500000e-03"},
      {"--double", ".25", "2.500000e-01"},
      {"--double", "5.", "5.000000e+00"},
      {"--double", "+2E2", "2.000000e+02"},
      {"--double", "-0", "-0.000000e+00"},
      {"--double", "0.1", "1.000000e-01"},
      {"--double", "3", "3.000000e+00"},
      {"--double", "1.7976931348623157e308", "1.7976931348623157e+308"},
  };
  for (const auto& c : cases) {
    expectSuccess({"set", c.option, f, "n", c.given}, "");
    expectSuccess({"get", f, "n"}, std::string(c.stored) + "\n");
  }
}

TEST_F(ToolTest, MalformedNumbersAreRefusedBeforeTheFileIsTouched) {
  const std::string existing = path("e.xml");
  const std::string document = kDeclaration + "<Quarvel n=\"1\"/>\n";
  writeFile(existing, document);
  const std::string missing = path("missing.xml");
  const std::string range32 = "outside the 32-bit integer range";
  const std::string rangeDouble = "outside the range of a double";
  const struct {
    const char* option;
    const char* given;
    const std::string& cause;
  } cases[] = {
      {"--int", "12abc", kIntegerRule},    {"--int", "", kIntegerRule},
      {"--int", "+", kIntegerRule},        {"--int", "-", kIntegerRule},
      {"--int", " 1", kIntegerRule},       {"--int", "1 ", kIntegerRule},
      {"--int", "1.0", kIntegerRule},      {"--int", "0x10", kIntegerRule},
      {"--int", "+-1", kIntegerRule},      {"--int", "2147483648", range32},
      {"--int", "-2147483649", range32},   {"--double", "12abc", kDoubleRule},
      {"--double", "", kDoubleRule},       {"--double", ".", kDoubleRule},
      {"--double", "e5", kDoubleRule},     {"--double", "1e", kDoubleRule},
      {"--double", "1e+", kDoubleRule},    {"--double", "inf", kDoubleRule},
      {"--double", "nan", kDoubleRule},    {"--double", "0x1p3", kDoubleRule},
      {"--double", "1,5", kDoubleRule},    {"--double", " 1", kDoubleRule},
      {"--double", "1.5.2", kDoubleRule},  {"--double", "1e999", rangeDouble},
      {"--double", "-1e999", rangeDouble}, {"--double", "1e-400", rangeDouble},
  };
  for (const auto& c : cases) {
    for (const std::string& f : {existing, missing}) {
      expectFailure({"set", c.option, f, "n", c.given}, 2,
                    f + ": value \"" + c.given + "\" for key \"n\" refused: " + c.cause);
    }
  }
  EXPECT_EQ(readFile(existing), document);
  EXPECT_FALSE(fs::exists(missing));
}

TEST_F(ToolTest, GetPrintsAttributesAndElementTextAndFailsForMissingKeys) {
  const std::string f = path("g.xml");
  writeFile(f, kDeclaration + "<Quarvel a=\"x &amp; y\"><b>two\nlines</b><c d=\"\"/></Quarvel>\n");
  const struct {
    const char* key;
    const char* out;
  } cases[] = {
      {"a", "x & y\n"}, {"/a/", "x & y\n"}, {"b", "two\nlines\n"}, {"c/d", "\n"}, {"c", "\n"},
  };
  for (const auto& c : cases) expectSuccess({"get", f, c.key}, c.out);
  // An empty value is there; a missing key is not, as for any settings store.
  for (const char* missing : {"missing", "c/missing", "deep/er/key"}) {
    expectFailure({"get", f, missing}, 1, f + ": no such key \"" + missing + "\"");
  }
}

TEST_F(ToolTest, GetWithADefaultPrintsItOnlyForAKeyThatIsNotThere) {
  const std::string f = path("d.xml");
  const std::string bytes = kDeclaration + "<Quarvel a=\"\" n=\"12\"><s/></Quarvel>\n";
  writeFile(f, bytes);
  expectSuccess({"get", "--default", "x", f, "a"}, "\n");  // an empty value is there
  expectSuccess({"get", "--default", "x", f, "n"}, "12\n");
  expectSuccess({"get", "--default", "--odd", f, "s/deep/er"}, "--odd\n");
  expectSuccess({"get", "--default", "640", "--int", f, "video/width"}, "640\n");
  expectSuccess({"get", "--int", "--default", "+7", f, "video/width"}, "7\n");
  expectSuccess({"get", "--default", "1", "--bool", f, "on"}, "true\n");
  expectSuccess({"get", "--default", "5e-1", "--double", f, "volume"}, "0.5\n");
  expectSuccess({"get", "--default", "12", "--int", f, "n"}, "12\n");
  // Reads create nothing: the file, and a missing one, stay as they were.
  EXPECT_EQ(readFile(f), bytes);
  expectSuccess({"get", "--default", "v", path("none.xml"), "a/b"}, "v\n");
  EXPECT_FALSE(fs::exists(path("none.xml")));
}

// get with a TYPE takes what the library's reads with a default take, prints
// the value as set stores it, and fails with 1 and the library's reason for
// a stored text of another type, whatever the default.
TEST_F(ToolTest, GetWithATypeChecksTheStoredText) {
  const std::string f = path("t.xml");
  const struct {
    const char* option;
    const char* stored;
    int status;
    const char* out;  // or, for status 1, why after 'key "k": "<stored>" '
  } cases[] = {
      {"--int", "-640", 0, "-640"},
      {"--int", "007", 0, "7"},
      {"--int", "12abc", 1, "is not an integer"},
      {"--int", " 5", 1, "is not an integer"},
      {"--int", "2147483648", 1, "is out of the range of a 32-bit integer"},
      {"--int64", "-9223372036854775808", 0, "-9223372036854775808"},
      {"--int64", "9223372036854775808", 1, "is out of the range of a 64-bit integer"},
      {"--int64", "0x10", 1, "is not an integer"},
      {"--double", "6.400000e+02", 0, "640"},
      {"--double", "1.000000e-01", 0, "0.1"},
      {"--double", "-inf", 0, "-inf"},
      {"--double", "1e400", 1, "is out of the range of a double"},
      {"--double", "abc", 1, "is not a number"},
      {"--bool", "1", 0, "true"},
      {"--bool", "false", 0, "false"},
      {"--bool", "TRUE", 1, "is not a boolean (true, false, 1 or 0)"},
      {"--bool", "", 1, "is not a boolean (true, false, 1 or 0)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.option) + " " + c.stored);
    const std::string bytes = kDeclaration + "<Quarvel k=\"" + c.stored + "\"/>\n";
    writeFile(f, bytes);
    for (const bool withDefault : {false, true}) {
      std::vector<std::string> args = {"get", c.option, f, "k"};
      if (withDefault) args.insert(args.begin() + 1, {"--default", "0"});
      if (c.status == 0) {
        expectSuccess(args, std::string(c.out) + "\n");
      } else {
        expectFailure(args, 1, f + ": key \"k\": \"" + c.stored + "\" " + c.out);
      }
    }
    EXPECT_EQ(readFile(f), bytes);
  }
}

// Booleans and 64-bit integers set by the tool read back through the tool and
// through the library's reads and QVL_GetString.
TEST_F(ToolTest, SetStoresBooleansAndIntegers64) {
  const std::string f = path("b.xml");
  expectSuccess({"set", "--bool", f, "video/vsync", "1"}, "");
  expectSuccess({"set", "--bool", f, "video/fullscreen", "false"}, "");
  expectSuccess({"set", "--int64", f, "seed", "+9223372036854775807"}, "");
  EXPECT_EQ(readFile(f), kDeclaration +
                             "<Quarvel seed=\"9223372036854775807\">\n"
                             "  <video vsync=\"true\" fullscreen=\"false\"/>\n</Quarvel>\n");
  expectSuccess({"get", "--bool", f, "video/vsync"}, "true\n");
  expectSuccess({"get", f, "video/fullscreen"}, "false\n");
  expectSuccess({"get", "--int64", f, "seed"}, "9223372036854775807\n");
  QVL_File* file = QVL_Load(f.c_str());
  ASSERT_NE(file, nullptr);
  Sint64 seed = 0;
  // The SDL 1.2 names, which stand for SDL3's in that flavour (sdl_names.h).
  int vsync = 0;
  EXPECT_EQ(QVL_ReadBoolean(file, BAD_CAST "video/vsync", 0, &vsync), 0);
  EXPECT_EQ(QVL_ReadInteger64(file, BAD_CAST "seed", 0, &seed), 0);
  const std::optional<std::string> text = getString(file, "video/fullscreen");
  EXPECT_EQ(text, std::optional<std::string>("false"));
  EXPECT_TRUE(vsync);
  EXPECT_EQ(seed, INT64_MAX);
  QVL_Free(file);
  for (const char* refused : {"yes", "TRUE", "2", ""}) {
    expectFailure({"set", "--bool", f, "on", refused}, 2,
                  f + ": value \"" + refused +
                      "\" for key \"on\" refused: not a boolean (true, false, 1 or 0)");
  }
  expectFailure({"set", "--int64", f, "n", "9223372036854775808"}, 2,
                f + ": value \"9223372036854775808\" for key \"n\" refused: outside the 64-bit "
                    "integer range");
  expectFailure({"set", "--int64", f, "n", "1e3"}, 2,
                f + ": value \"1e3\" for key \"n\" refused: " + kIntegerRule);
}

TEST_F(ToolTest, UnsetRemovesAValueOrASection) {
  const std::string f = path("u.xml");
  const std::string stored = kDeclaration +
                             "<Quarvel a=\"1\" b=\"2\">\n  <video width=\"640\"/>\n"
                             "  <audio volume=\"1\"/>\n</Quarvel>\n";
  writeFile(f, stored);
  expectSuccess({"unset", f, "a"}, "");
  expectSuccess({"unset", f, "video"}, "");
  EXPECT_EQ(readFile(f), kDeclaration + "<Quarvel b=\"2\">\n  <audio volume=\"1\"/>\n</Quarvel>\n");
  // Nothing there: no error, and the file is not written.
  const timespec past[2] = {{1000000000, 0}, {1000000000, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, f.c_str(), past, 0), 0);
  expectSuccess({"unset", f, "no/such/key"}, "");
  struct stat after {};
  ASSERT_EQ(stat(f.c_str(), &after), 0);
  EXPECT_EQ(after.st_mtim.tv_sec, past[1].tv_sec);
  expectFailure({"unset", f, "a//b"}, 2, "key \"a//b\": empty component");
  // A missing file holds no key: nothing to do, and no file is made.
  expectSuccess({"unset", path("missing.xml"), "a"}, "");
  EXPECT_FALSE(fs::exists(path("missing.xml")));
}

// Several pairs or keys in one command are one save: all stored, or, when
// one is refused or the save fails, none, with the file as it was.
TEST_F(ToolTest, SetAndUnsetOfSeveralKeysStoreAllOrNone) {
  const std::string f = path("several.xml");
  expectSuccess({"set", "--int", f, "a", "1", "video/width", "640", "video/height", "480"}, "");
  const std::string stored =
      kDeclaration + "<Quarvel a=\"1\">\n  <video width=\"640\" height=\"480\"/>\n</Quarvel>\n";
  EXPECT_EQ(readFile(f), stored);
  const timespec past[2] = {{1000000000, 0}, {1000000000, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, f.c_str(), past, 0), 0);
  Conditions limited;
  limited.fileSizeLimit = 1024;
  Conditions noRoom;
  noRoom.fileSizeLimit = 16;
  const struct {
    std::vector<std::string> args;
    int status;
    Conditions setup;
  } refused[] = {
      {{"set", f, "b", "2", "bad//key", "3"}, 2, {}},
      {{"set", "--int", f, "b", "2", "c", "three"}, 2, {}},
      {{"set", f, "b", "2", "c", "caf\xff"}, 4, {}},
      {{"set", f, "b", "2", "c", std::string(2000, 'v')}, 4, limited},
      {{"unset", f, "a", "bad//key"}, 2, {}},
      {{"unset", f, "a", "video/width"}, 4, noRoom},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.args[2] + " " + c.args.back().substr(0, 10));
    const Result result = run(c.args, c.setup);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << result.err;
    EXPECT_EQ(readFile(f), stored);
    struct stat after {};
    ASSERT_EQ(stat(f.c_str(), &after), 0);
    EXPECT_EQ(after.st_mtim.tv_sec, past[1].tv_sec);
  }
  expectSuccess({"unset", f, "a", "video/width", "no/such/key"}, "");
  EXPECT_EQ(readFile(f), kDeclaration + "<Quarvel>\n  <video height=\"480\"/>\n</Quarvel>\n");
}

TEST_F(ToolTest, ListPrintsValuesThenSectionsOfASection) {
  const std::string f = path("l.xml");
  writeFile(f, kDeclaration +
                   "<Quarvel version=\"3\">\n  <video width=\"640\" height=\"480\">\n"
                   "    <window x=\"1\"/>\n  </video>\n  <name>Ann</name>\n</Quarvel>\n");
  expectSuccess({"list", f}, "version\nvideo/\nname\n");
  expectSuccess({"list", f, "/"}, "version\nvideo/\nname\n");
  expectSuccess({"list", f, "video"}, "width\nheight\nwindow/\n");
  expectSuccess({"list", f, "video/window"}, "x\n");
  expectFailure({"list", f, "audio"}, 1, f + ": no such section \"audio\"");
  expectFailure({"list", f, "video/width"}, 1, "section \"video/width\": a value, not a section");
  expectFailure({"list", f, "a//b"}, 2, "key \"a//b\": empty component");
}

TEST_F(ToolTest, GetAndShowNeverChangeTheFile) {
  // A root that the library renames, a document that is not in its layout, and
  // a missing key whose element the library adds in memory: any write would
  // change the bytes; an mtime far in the past would show any touch.
  const std::string f = path("foreign.xml");
  const std::string bytes = "<settings   a='1'><x>7</x></settings>   \n";
  writeFile(f, bytes);
  const timespec past[2] = {{1000000000, 0}, {1000000000, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, f.c_str(), past, 0), 0);
  expectSuccess({"get", f, "a"}, "1\n");
  expectFailure({"get", f, "missing/key"}, 1, f + ": no such key \"missing/key\"");
  expectSuccess({"list", f}, "a\nx\n");
  // What the library read, as it would save it.
  expectSuccess({"show", f}, kDeclaration + "<Quarvel a=\"1\">\n  <x>7</x>\n</Quarvel>\n");
  expectFailure({"get", f, "bad key"}, 2,
                "key \"bad key\": U+0020 at byte 3 cannot be in an XML name");
  struct stat after {};
  ASSERT_EQ(stat(f.c_str(), &after), 0);
  EXPECT_EQ(after.st_mtim.tv_sec, past[1].tv_sec);
  EXPECT_EQ(after.st_mtim.tv_nsec, 0);
  EXPECT_EQ(readFile(f), bytes);
}

TEST_F(ToolTest, SetOnAForeignDocumentRenamesItsRoot) {
  const std::string f = path("foreign.xml");
  writeFile(f, "<settings a=\"1\"/>");
  expectSuccess({"set", "--int", f, "b", "2"}, "");
  EXPECT_EQ(readFile(f), kDeclaration + "<Quarvel a=\"1\" b=\"2\"/>\n");
}

TEST_F(ToolTest, ShowPrintsTheDocumentTheLibraryRead) {
  const std::string f = path("s.xml");
  const struct {
    std::string stored;
    std::string shown;
  } cases[] = {
      // A shorter document padded over a longer one: the padding is not read.
      {kDeclaration + "<Quarvel a=\"1\"/>\n" + std::string(40, ' '),
       kDeclaration + "<Quarvel a=\"1\"/>\n"},
      // The library reads up to the first NUL byte.
      {kDeclaration + "<Quarvel/>\n" + std::string(1, '\0') + "junk", kEmptyConfiguration},
      {"<Quarvel/>", kEmptyConfiguration},
      // A comment, a root of another name and a value kept as element text.
      {"<!-- mine -->\n<settings a=\"1\"><b>text</b></settings>",
       kDeclaration + "<!-- mine -->\n<Quarvel a=\"1\">\n  <b>text</b>\n</Quarvel>\n"},
      // An empty configuration is a new document.
      {"", kEmptyConfiguration},
      {" \n\t", kEmptyConfiguration},
  };
  for (const auto& c : cases) {
    writeFile(f, c.stored);
    expectSuccess({"show", f}, c.shown);
    EXPECT_EQ(readFile(f), c.stored);
  }
}

// Documents the library opens but may not write back as they are, on one
// release or another: a document type whose saved form would read back
// otherwise. show prints the document as the library would save it, or fails
// saying why, exactly when the library refuses to save it (a set of a value
// to what it holds).
TEST_F(ToolTest, ShowOfADocumentTheLibraryWouldNotSaveFailsSayingWhy) {
  const std::string f = path("dtd.xml");
  const std::string documents[] = {
      // 2.9.14 writes the default unescaped.
      "<!DOCTYPE foo [<!ATTLIST foo bar CDATA \"&lt;&gt;&quot;\">]>\n<foo a=\"1\"/>\n",
      "<!DOCTYPE r [<!ATTLIST r m CDATA \"a&amp;b\">]>\n<r a=\"1\"/>\n",
      "<!DOCTYPE r [<!ENTITY % p \"<!ATTLIST r d CDATA 'x&u;y'>\"> %p;]>\n<r a=\"1\"/>\n",
      "<!DOCTYPE r [<!ENTITY % p \"<!ENTITY e 'x&u;y'>\"> %p;]>\n<r a=\"1\">&e;</r>\n",
  };
  int refused = 0;
  for (const std::string& document : documents) {
    SCOPED_TRACE(document);
    writeFile(f, document);
    const Result shown = run({"show", f});
    EXPECT_EQ(readFile(f), document);
    const FilePtr config(QVL_Load(f.c_str()));
    const bool saves = config && QVL_SetString(config.get(), x("a"), x("1")) == 0;
    if (saves) {
      EXPECT_EQ(shown.status, 0) << shown.err;
      EXPECT_EQ(shown.out, readFile(f));
      EXPECT_EQ(shown.err, "");
      continue;
    }
    ++refused;
    EXPECT_EQ(shown.status, 3);
    EXPECT_EQ(shown.out, "");
    expectOneLineAbout(shown.err, f + ":");
  }
  // The system's 2.9.14 refuses the first; every release refuses one.
  EXPECT_GT(refused, 0);
}

// The library's table of failures, each that the tool can meet: its exit
// status and the library's text after "quarvel: ".
TEST_F(ToolTest, EveryFailureOfTheLibrarysTableSaysWhy) {
  int ran = 0;
  for (const FailureCase& c : failureCases()) {
    if (c.tool.empty()) continue;
    SCOPED_TRACE(c.what);
    const std::string dir = path(std::to_string(++ran));
    fs::create_directory(dir);
    c.prepare(dir);
    std::vector<std::string> args;
    for (const std::string& arg : c.tool) args.push_back(withDir(arg, dir));
    const Result result = run(args);
    EXPECT_EQ(result.status, c.toolStatus);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err.rfind("quarvel: ", 0), 0u) << result.err;
    EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << result.err;
    const std::string contains = c.toolContains.empty() ? c.contains : c.toolContains;
    EXPECT_NE(result.err.find(withDir(contains, dir)), std::string::npos) << result.err;
    if (!c.endsWith.empty()) {
      const std::string end = c.endsWith + "\n";
      EXPECT_EQ(result.err.rfind(end), result.err.size() - end.size()) << result.err;
    }
    restorePermissions(dir);
  }
  EXPECT_GT(ran, 10);
}

// The library reads a missing file as an empty configuration, and so does
// every command: nothing is there, and nothing is made.
TEST_F(ToolTest, AMissingFileIsAnEmptyConfiguration) {
  const std::string missing = path("missing.xml");
  expectFailure({"get", missing, "k"}, 1, missing + ": no such key \"k\"");
  expectFailure({"list", missing, "s"}, 1, missing + ": no such section \"s\"");
  expectSuccess({"list", missing}, "");
  expectSuccess({"unset", missing, "k"}, "");
  expectSuccess({"show", missing}, kEmptyConfiguration);
  EXPECT_FALSE(fs::exists(missing));
}

TEST_F(ToolTest, FilesThatAreNotAConfiguration) {
  const std::string f = path("bad.xml");
  const struct {
    std::string bytes;
    std::string where;  // libxml2's line and column
  } cases[] = {
      {"not xml", ":1:1: "},
      {"<a><b></a>", ":1:11: "},
      {"<a/><b/>", ":1:5: "},
      {"<?xml version=\"1.0\"?>", ":1:22: "},
      {"<a>\n\n  <b x=1/>\n</a>", ":3:8: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    writeFile(f, c.bytes);
    for (const std::vector<std::string>& args : {std::vector<std::string>{"get", f, "k"},
                                                 {"show", f},
                                                 {"list", f},
                                                 {"set", f, "k", "v"},
                                                 {"unset", f, "k"}}) {
      expectFailureAbout(args, 3, f + c.where);
    }
    EXPECT_EQ(readFile(f), c.bytes);
  }
}

// The library reads a document in any encoding its byte order mark or
// declaration names; show prints all of it, in UTF-8.
TEST_F(ToolTest, ShowPrintsAUtf16FileWhole) {
  const std::string f = path("utf16.xml");
  // "<?xml ... encoding="UTF-16"?>\n<settings a="1">\n  <b c="été"/>\n</settings>\n" in
  // UTF-16LE with its byte order mark: zero bytes from the second byte on.
  const std::string text =
      "<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n<settings a=\"1\">\n"
      "  <b c=\"\xe9t\xe9\"/>\n</settings>\n";
  std::string utf16 = "\xff\xfe";
  for (const char c : text) {
    utf16 += c;
    utf16 += '\0';
  }
  writeFile(f, utf16);
  expectSuccess({"show", f},
                kDeclaration + "<Quarvel a=\"1\">\n  <b c=\"\xc3\xa9t\xc3\xa9\"/>\n</Quarvel>\n");
  expectSuccess({"get", f, "b/c"}, "\xc3\xa9t\xc3\xa9\n");
  EXPECT_EQ(readFile(f), utf16);
}

TEST_F(ToolTest, RefusedKeysAndValuesLeaveTheFileAsItWas) {
  // Not in the library's layout, so that any write would show in the bytes; an
  // mtime far in the past would show any touch.
  const std::string f = path("r.xml");
  const std::string document = "<settings k='old'   />";
  writeFile(f, document);
  const timespec past[2] = {{1000000000, 0}, {1000000000, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, f.c_str(), past, 0), 0);
  const std::string missing = path("missing.xml");
  // A refused key is a usage error; a refused value, a set that could not be
  // made.
  const struct {
    std::vector<std::string> args;
    int status;
    std::string cause;
  } cases[] = {
      {{"a//b", "v"}, 2, "key \"a//b\": empty component"},
      {{"", "v"}, 2, "key \"\": empty"},
      {{"a:b", "v"}, 2, "key \"a:b\": colon at byte 1 (names take no namespace prefix)"},
      {{"1st", "v"}, 2, "key \"1st\": U+0031 at byte 0 cannot start an XML name"},
      {{"bad key", "v"}, 2, "key \"bad key\": U+0020 at byte 3 cannot be in an XML name"},
      {{"k", "\x01"}, 4, "value for \"k\": U+0001 at byte 0 is not allowed in XML"},
      {{"k", "caf\xff"}, 4, "value for \"k\": not valid UTF-8 at byte 3"},
      {{"k", "\"q\\\x1b"}, 4, "value for \"k\": U+001B at byte 3 is not allowed in XML"},
  };
  for (const auto& c : cases) {
    for (const std::string& file : {f, missing}) {
      expectFailure({"set", file, c.args[0], c.args[1]}, c.status, c.cause);
    }
  }
  EXPECT_EQ(readFile(f), document);
  struct stat after {};
  ASSERT_EQ(stat(f.c_str(), &after), 0);
  EXPECT_EQ(after.st_mtim.tv_sec, past[1].tv_sec);
  EXPECT_FALSE(fs::exists(missing));  // a refused set makes no file
  expectFailure({"get", f, "a//b"}, 2, "key \"a//b\": empty component");
}

TEST_F(ToolTest, AFailedWriteIsReportedAndTheOldDocumentKept) {
  const std::string f = path("w.xml");
  const std::string document = kDeclaration + "<Quarvel k=\"old\"/>\n";
  writeFile(f, document);
  Conditions limited;
  limited.fileSizeLimit = 1024;
  for (const char* option : {"", "--int", "--double"}) {
    std::vector<std::string> args = {"set"};
    if (*option) args.push_back(option);
    // A value too long for the file size limit; numbers go in a key that is.
    const std::string key = *option ? std::string(2000, 'n') : "k";
    const std::string value = *option ? "1" : std::string(2000, 'v');
    args.insert(args.end(), {f, key, value});
    SCOPED_TRACE(option);
    expectFailureAbout(args, 4, f + ": ", limited);
  }
  expectSuccess({"get", f, "k"}, "old\n");
  expectSuccess({"show", f}, document);
  // The same limit leaves room for a small change.
  const Result small = run({"set", f, "k", "new"}, limited);
  EXPECT_EQ(small.status, 0);
  EXPECT_EQ(small.err, "");
  expectSuccess({"get", f, "k"}, "new\n");
}

TEST_F(ToolTest, AFailedWriteLeavesNoNewFileBehind) {
  const std::string f = path("new.xml");
  Conditions noRoom;
  noRoom.fileSizeLimit = 0;
  expectFailureAbout({"set", f, "k", "v"}, 4, f + ": ", noRoom);
  EXPECT_FALSE(fs::exists(f));
}

// Only a regular file holds a configuration: a device or a FIFO is refused
// before anything is read or written, and a FIFO without a writer is not
// waited on (the alarm ends a tool that would block).
TEST_F(ToolTest, DevicesAndFifosAreNotConfigurations) {
  const std::string fifo = path("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  Conditions bounded;
  bounded.alarmSeconds = 10;
  for (const std::string& f : {fifo, std::string("/dev/null"), std::string("/dev/full")}) {
    if (!fs::exists(f)) continue;
    for (const std::vector<std::string>& args : {std::vector<std::string>{"get", f, "k"},
                                                 {"show", f},
                                                 {"set", f, "k", "v"},
                                                 {"set", "--int", f, "k", "1"}}) {
      SCOPED_TRACE(args[0] + " " + f);
      expectFailureAbout(args, 3, f + ": ", bounded);
    }
  }
  EXPECT_TRUE(fs::is_fifo(fifo));
}

// A file or directory without write permission bits refuses the set, even for
// the superuser, with the file as it was and nothing new beside it.
TEST_F(ToolTest, AReadOnlyFileOrDirectoryRefusesTheSet) {
  const std::string document = kDeclaration + "<Quarvel k=\"old\"/>\n";
  const struct {
    fs::perms file;
    fs::perms directory;
  } cases[] = {
      {fs::perms::owner_read | fs::perms::group_read, fs::perms::owner_all},
      {fs::perms::owner_read | fs::perms::owner_write,
       fs::perms::owner_read | fs::perms::owner_exec},
  };
  const fs::path sub = dir_ / "sub";
  for (const auto& c : cases) {
    fs::create_directory(sub);
    const std::string f = (sub / "ro.xml").string();
    writeFile(f, document);
    fs::permissions(f, c.file);
    fs::permissions(sub, c.directory);
    expectFailureAbout({"set", f, "k", "new"}, 4, f + ": ");
    expectFailureAbout({"set", "--int", f, "n", "1"}, 4, f + ": ");
    expectFailureAbout({"unset", f, "k"}, 4, f + ": ");
    expectSuccess({"get", f, "k"}, "old\n");
    fs::permissions(sub, fs::perms::owner_all);
    EXPECT_EQ(readFile(f), document);
    EXPECT_EQ(std::distance(fs::directory_iterator(sub), fs::directory_iterator()), 1);
    fs::remove_all(sub);
  }
}

// The file is replaced whole: a shorter document leaves no blanks after it.
TEST_F(ToolTest, AShorterDocumentReplacesTheFileExactly) {
  const std::string f = path("short.xml");
  expectSuccess({"set", f, "k", std::string(300, 'v')}, "");
  expectSuccess({"set", f, "k", "v"}, "");
  EXPECT_EQ(readFile(f), kDeclaration + "<Quarvel k=\"v\"/>\n");
}

TEST_F(ToolTest, OutputThatCannotBeWrittenIsAFailure) {
  if (!fs::is_character_file("/dev/full")) GTEST_SKIP() << "no /dev/full here";
  const std::string f = path("o.xml");
  writeFile(f, "<Quarvel k=\"v\"/>");
  Conditions full;
  full.stdoutPath = "/dev/full";
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"get", f, "k"}, {"show", f}, {"--help"}, {"--version"}}) {
    const Result result = run(args, full);
    EXPECT_EQ(result.status, 5);
    EXPECT_EQ(result.err, "quarvel: cannot write the output: No space left on device\n");
  }
}

// The library says "out of memory" wherever memory runs out; the tool exits
// with 5 for it, at open as at save. The address-space limits are found by
// halving, since what the tool needs depends on the build and the release:
// the least at which get (an open) succeeds, and the least at which a set
// (the same open, then a save) does; just below each, memory runs out there.
TEST_F(ToolTest, MemoryThatRunsOutIsStatusFiveAtOpenAndAtSave) {
  const std::string f = path("big.xml");
  std::string stored = "<Quarvel>";
  for (int i = 0; i < 400000; ++i) stored += "<a b=\"1\"/>";
  stored += "</Quarvel>";
  constexpr rlim_t kStep = 1 << 20;
  const auto within = [&](const std::vector<std::string>& args, rlim_t limit) {
    writeFile(f, stored);
    Conditions setup;
    setup.addressSpace = limit;
    setup.alarmSeconds = 60;
    return run(args, setup);
  };
  // The least multiple of kStep in (low, high] at which args succeed.
  const auto least = [&](const std::vector<std::string>& args, rlim_t low, rlim_t high) {
    while (high - low > kStep) {
      const rlim_t middle = low + (high - low) / kStep / 2 * kStep;
      (within(args, middle).status == 0 ? high : low) = middle;
    }
    return high;
  };
  const std::vector<std::string> get = {"get", f, "a/b"};
  const std::vector<std::string> set = {"set", f, "k", "v"};
  const rlim_t most = rlim_t(4096) * kStep;
  if (within(get, most).status != 0) GTEST_SKIP() << "the tool does not run within 4 GiB here";
  const rlim_t opens = least(get, 0, most);
  const rlim_t saves = least(set, opens - kStep, most);
  ASSERT_GT(saves, opens) << "a save takes more memory than the open before it";
  for (const auto& [args, limit] : {std::pair{get, opens - kStep}, std::pair{set, saves - kStep}}) {
    SCOPED_TRACE(args[0]);
    const Result result = within(args, limit);
    EXPECT_EQ(result.status, 5);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "quarvel: out of memory\n");
    EXPECT_EQ(readFile(f), stored);
  }
}

}  // namespace
