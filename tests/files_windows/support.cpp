/*
 * Starts the child program with pipes on its standard streams, talks to it in lines, and reads and
 * writes the files both sides work on. Text is UTF-8 in the tests and is widened just before a
 * Windows call. A Process sends commands through in_, while readLine polls out_ and collects bytes
 * in pending_ until a line is whole or the time is up. Failed setup leaves path_ or process_
 * empty, which callers have to check.
 */
#include "support.h"

#include <algorithm>
#include <random>

namespace files {

std::wstring wide(const std::string& text) {
  // A length of zero is an error to the conversion call, so empty text returns early. The first
  // call below only measures: a two-byte "é" gives a length of 1.
  if (text.empty()) return {};
  const int length =
      MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &out[0], length);
  return out;
}

std::string narrow(const std::wstring& text) {
  if (text.empty()) return {};
  const int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                         nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &out[0], length,
                      nullptr, nullptr);
  return out;
}

Handle& Handle::operator=(Handle&& other) noexcept {
  if (this != &other) {
    // The old handle is closed before the new one is taken; without the self check, assigning a
    // handle to itself would close it.
    reset();
    handle_ = other.release();
  }
  return *this;
}

HANDLE Handle::release() noexcept {
  const HANDLE handle = handle_;
  handle_ = nullptr;
  return handle;
}

void Handle::reset() noexcept {
  if (*this) CloseHandle(handle_);
  handle_ = nullptr;
}

std::optional<std::string> readFile(const std::string& path) {
  const Handle file(CreateFileW(wide(path).c_str(), GENERIC_READ,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return std::nullopt;
  std::string content;
  char buffer[64 * 1024];
  DWORD got = 0;
  while (ReadFile(file.get(), buffer, sizeof buffer, &got, nullptr) && got > 0)
    content.append(buffer, got);
  return content;
}

bool writeFile(const std::string& path, const std::string& bytes) {
  // Share mode 0 makes the open fail while another handle on the file exists, and keeps others out
  // until this one closes on return.
  const Handle file(CreateFileW(wide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
  DWORD wrote = 0;
  return file &&
         WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &wrote, nullptr) &&
         wrote == bytes.size();
}

std::vector<std::string> entries(const std::string& directory) {
  std::vector<std::string> names;
  WIN32_FIND_DATAW found;
  const HANDLE search = FindFirstFileW(wide(directory + "\\*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    const std::string name = narrow(found.cFileName);
    // The lock file the library keeps beside a settings file on Windows is
    // meant to stay; every other name counts.
    const std::string lock = ".quarvel.lock";
    // For example, ".settings.xml.quarvel.lock" is left out, but a file named just ".quarvel.lock"
    // is listed, because something must precede the suffix.
    const bool isLock = name.size() > lock.size() && name[0] == '.' &&
                        name.compare(name.size() - lock.size(), lock.size(), lock) == 0;
    if (name != "." && name != ".." && !isLock) names.push_back(name);
  } while (FindNextFileW(search, &found));
  FindClose(search);
  std::sort(names.begin(), names.end());
  return names;
}

ScratchDir::ScratchDir() {
  wchar_t base[MAX_PATH + 1];
  const DWORD length = GetTempPathW(MAX_PATH + 1, base);
  if (length == 0 || length > MAX_PATH) return;
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::wstring candidate =
        std::wstring(base, length) + L"quarvel-files-" + std::to_wstring(random());
    // Creation fails when the name is taken, so success proves the directory is new; otherwise
    // another random number is tried.
    if (CreateDirectoryW(candidate.c_str(), nullptr)) {
      path_ = narrow(candidate);
      return;
    }
  }
}

ScratchDir::~ScratchDir() {
  if (path_.empty()) return;
  for (const std::string& name : entries(path_)) {
    const std::wstring file = wide(*this / name);
    // DeleteFileW refuses a read-only file, so the attribute is cleared first.
    SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileW(file.c_str());
  }
  RemoveDirectoryW(wide(path_).c_str());
}

namespace {

// One argument as CommandLineToArgvW reads it back.
std::wstring quoted(const std::wstring& arg) {
  // Without blanks or quotes, backslashes are literal and the argument can go as it is; an empty
  // one needs quotes to be counted at all.
  if (!arg.empty() && arg.find_first_of(L" \t\"") == std::wstring::npos) return arg;
  std::wstring out = L"\"";
  std::size_t backslashes = 0;
  for (const wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes before a quote are doubled, and the quote escaped.
    out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    out += c;
  }
  out.append(backslashes * 2, L'\\');
  return out + L"\"";
}

// The child program sits beside the test program.
std::wstring childProgram() {
  std::wstring self(32768, L'\0');
  const DWORD length = GetModuleFileNameW(nullptr, &self[0], static_cast<DWORD>(self.size()));
  self.resize(length);
  return self.substr(0, self.find_last_of(L"\\/") + 1) + L"quarvel_files_windows_child.exe";
}

}  // namespace

Process::Process(const std::vector<std::string>& args) {
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  HANDLE inRead = nullptr, inWrite = nullptr, outRead = nullptr, outWrite = nullptr;
  // A large output buffer: the child never waits on the parent to tell a value.
  if (!CreatePipe(&inRead, &inWrite, &inherit, 0)) return;
  // The child's ends are closed when the constructor returns. If the parent kept childOut, the
  // output pipe would never break and readLine could not notice that the child ended.
  const Handle childIn(inRead);
  in_ = Handle(inWrite);
  if (!CreatePipe(&outRead, &outWrite, &inherit, 1 << 20)) return;
  const Handle childOut(outWrite);
  out_ = Handle(outRead);
  // Only the child's ends are inherited.
  SetHandleInformation(in_.get(), HANDLE_FLAG_INHERIT, 0);
  // If the child inherited the write end of its own input, it would never see that input end.
  SetHandleInformation(out_.get(), HANDLE_FLAG_INHERIT, 0);

  const std::wstring program = childProgram();
  std::wstring line = quoted(program);
  for (const std::string& arg : args) line += L" " + quoted(wide(arg));
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = childIn.get();
  startup.hStdOutput = childOut.get();
  // Error text shares the output pipe, so it turns up among the lines readLine returns.
  startup.hStdError = childOut.get();
  PROCESS_INFORMATION info = {};
  // CreateProcessW may modify the command line, so it gets the writable buffer of line.
  if (!CreateProcessW(program.c_str(), &line[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                      &startup, &info))
    return;
  CloseHandle(info.hThread);
  process_ = Handle(info.hProcess);
}

Process::~Process() {
  // Termination is only requested here; the wait gives the child time to go and close its files,
  // which could otherwise block their deletion.
  terminate();
  wait();
}

std::optional<std::string> Process::readLine(DWORD milliseconds) {
  const ULONGLONG deadline = GetTickCount64() + milliseconds;
  while (true) {
    const std::size_t newline = pending_.find('\n');
    if (newline != std::string::npos) {
      std::string line = pending_.substr(0, newline);
      pending_.erase(0, newline + 1);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      return line;
    }
    if (ended_ || !out_) return std::nullopt;
    DWORD available = 0;
    // A plain ReadFile on this pipe would block without a limit, so the loop peeks first and reads
    // only what is there. Bytes written before the child ended can still be read; the peek fails
    // once they are used up.
    if (!PeekNamedPipe(out_.get(), nullptr, 0, nullptr, &available, nullptr)) {
      ended_ = true;  // every writer's end is closed
      continue;
    }
    if (available == 0) {
      // The deadline counts only when nothing is waiting, so even a limit of 0 returns a line
      // already in the pipe.
      if (GetTickCount64() >= deadline) return std::nullopt;
      Sleep(1);
      continue;
    }
    std::string chunk(available, '\0');
    DWORD got = 0;
    if (!ReadFile(out_.get(), &chunk[0], available, &got, nullptr)) {
      ended_ = true;
      continue;
    }
    pending_.append(chunk, 0, got);
  }
}

std::vector<std::string> Process::readLines(DWORD milliseconds) {
  std::vector<std::string> lines;
  // One deadline covers the whole call: with 1000 ms, a first line after 400 ms leaves about 600
  // for the rest.
  const ULONGLONG deadline = GetTickCount64() + milliseconds;
  while (const std::optional<std::string> line = readLine(static_cast<DWORD>(
             std::max<ULONGLONG>(deadline, GetTickCount64()) - GetTickCount64())))
    lines.push_back(*line);
  return lines;
}

bool Process::send(const std::string& line) {
  const std::string text = line + "\n";
  DWORD wrote = 0;
  return in_ &&
         WriteFile(in_.get(), text.data(), static_cast<DWORD>(text.size()), &wrote, nullptr) &&
         wrote == text.size();
}

std::optional<std::string> Process::ask(const std::string& line, DWORD milliseconds) {
  if (!send(line)) return std::nullopt;
  // The next unread line is taken as the answer, so earlier output, such as "ready", must be read
  // first.
  return readLine(milliseconds);
}

void Process::terminate() {
  // Code 99 marks a forced end. A child that has already exited keeps its own code, so wait can
  // tell the two apart.
  if (process_) TerminateProcess(process_.get(), 99);
}

std::optional<DWORD> Process::wait(DWORD milliseconds) {
  // The handle stays open, so wait can be called again after a timeout or after the exit.
  if (!process_ || WaitForSingleObject(process_.get(), milliseconds) != WAIT_OBJECT_0)
    return std::nullopt;
  DWORD code = 0;
  if (!GetExitCodeProcess(process_.get(), &code)) return std::nullopt;
  return code;
}

}  // namespace files
