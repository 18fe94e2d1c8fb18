// fake_tool: a stand-in for the assistants' command-line tools in tests, built
// for Linux and for Windows. The test tells it what to do through environment
// variables (it ignores its arguments except to report them). Every variable
// is optional; the steps run in this order:
//
//   FAKE_TOOL_PID_FILE       path: write this process's id and "\n" there first.
//   FAKE_TOOL_REPORT         "argv": print each argument, argv[0] first, each
//                            followed by one NUL byte; on Windows the arguments
//                            are CommandLineToArgvW's split of GetCommandLineW,
//                            in UTF-8. "crt-argv": the same, as the C runtime
//                            split them for main (quicker under Wine, which
//                            needs no shell32 for it; ASCII arguments only on
//                            Windows). "cwd": print the working directory in
//                            UTF-8, with no line feed. "window": print how the
//                            start-up information asks the window to be shown:
//                            the decimal wShowWindow when STARTF_USESHOWWINDOW
//                            is set, else "default" ("none" off Windows).
//   FAKE_TOOL_STDOUT_FILE    path: copy that file's bytes to standard output.
//   FAKE_TOOL_STDERR_FILE    path: copy that file's bytes to standard error.
//   FAKE_TOOL_STDOUT_BYTES   n: write n bytes to standard output, byte i being
//                            'A' + i % 26 (see fakePattern in fake_tool.h).
//   FAKE_TOOL_STDERR_BYTES   n: the same on standard error.
//   FAKE_TOOL_STDIN          "echo": copy standard input to standard output
//                            until its end.
//   FAKE_TOOL_DIALOGUE       path of a reply script, for line dialogues: turns
//                            separated by lines that are exactly "%%". Each line
//                            read from standard input (its "\n", and a "\r"
//                            before it, removed) is answered with the lines of
//                            the next turn, each followed by "\n" and flushed at
//                            once; an empty turn answers nothing; once the turns
//                            run out, lines get no answer. Ends at the end of
//                            standard input.
//   FAKE_TOOL_DIALOGUE_LOG   path: every line read in dialogue mode is appended
//                            there, followed by "\n".
//   FAKE_TOOL_KEEP_ALIVE     "1": at the end of standard input in dialogue mode,
//                            do not go on: sleep until killed.
//   FAKE_TOOL_GRANDCHILD_MS  n: start a copy of this program that holds standard
//                            output and standard error open for n ms, and write
//                            its process id to the file named by
//                            FAKE_TOOL_GRANDCHILD_PID_FILE; then exit at once
//                            with FAKE_TOOL_EXIT, skipping FAKE_TOOL_SLEEP_MS.
//   FAKE_TOOL_SLEEP_MS       n: sleep n ms.
//   FAKE_TOOL_EXIT           the exit code, decimal or "0x" hexadecimal; on
//                            Windows the full 32 bits (0xC0000005 reads as
//                            3221225477), elsewhere the low 8 bits.
//
// Several tools at once (one copy of this program per tool, started by the
// program under test, all inheriting one environment) are scripted per
// command instead: FAKE_TOOL_SCRIPTS names a folder, and before anything else
// the tool reads "<name> <arguments>.env" from it, with its own file name
// (without ".exe") and its arguments joined by single spaces, every character
// other than letters, digits, ".", "-" and space turned into "_" (so
// "agy usage --json.env", "codex app-server --listen stdio___.env"). Each line
// NAME=VALUE of that file sets one of the variables above; "{scripts}" in a
// value stands for the folder. A command without a file does nothing and
// exits with 0.
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <windows.h>
// after windows.h
#include <fcntl.h>
#include <io.h>
#else
#include <spawn.h>
#include <unistd.h>
extern char** environ;
#endif

namespace {

std::string variable(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

unsigned long long number(const char* name) {
  std::string text = variable(name);
  return text.empty() ? 0 : std::strtoull(text.c_str(), nullptr, 0);
}

void writeAll(std::FILE* stream, const std::string& bytes) {
  std::fwrite(bytes.data(), 1, bytes.size(), stream);
  std::fflush(stream);
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void appendFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::app);
  out << bytes;
}

void writePattern(std::FILE* stream, unsigned long long count) {
  std::string chunk;
  for (unsigned long long i = 0; i < count; ++i) {
    chunk += static_cast<char>('A' + i % 26);
    if (chunk.size() == 64 * 1024) {
      std::fwrite(chunk.data(), 1, chunk.size(), stream);
      chunk.clear();
    }
  }
  writeAll(stream, chunk);
}

void sleepMs(unsigned long long ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

#ifdef _WIN32
std::string utf8(const wchar_t* text) {
  int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  std::string out(size > 0 ? size - 1 : 0, '\0');
  if (size > 1) WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
  return out;
}

// shell32 is loaded only when asked for: loading it costs a Wine start much
// of its time, and most runs never report their arguments.
std::vector<std::string> arguments(int, char**) {
  using SplitFn = LPWSTR* WINAPI(LPCWSTR, int*);
  HMODULE shell = LoadLibraryExW(L"shell32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  auto* splitCommandLine = shell ? reinterpret_cast<SplitFn*>(reinterpret_cast<void*>(
                                       GetProcAddress(shell, "CommandLineToArgvW")))
                                 : nullptr;
  if (!splitCommandLine) return {};
  int count = 0;
  wchar_t** split = splitCommandLine(GetCommandLineW(), &count);
  std::vector<std::string> out;
  for (int i = 0; i < count; ++i) out.push_back(utf8(split[i]));
  LocalFree(split);
  return out;
}

std::string workingDirectory() {
  wchar_t buffer[32768];
  DWORD length = GetCurrentDirectoryW(32768, buffer);
  buffer[length < 32768 ? length : 0] = L'\0';
  return utf8(buffer);
}

unsigned long processId() { return GetCurrentProcessId(); }

std::string windowRequest() {
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  GetStartupInfoW(&startup);
  if (!(startup.dwFlags & STARTF_USESHOWWINDOW)) return "default";
  return std::to_string(startup.wShowWindow);
}

// The copy inherits our standard handles, which are inheritable as we got them.
unsigned long startGrandchild() {
  wchar_t self[32768];
  GetModuleFileNameW(nullptr, self, 32768);
  std::wstring commandLine = L"\"" + std::wstring(self) + L"\" grandchild";
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION info{};
  if (!CreateProcessW(self, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                      &startup, &info)) {
    return 0;
  }
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);
  return info.dwProcessId;
}

void setVariable(const char* name, const std::string& value) { _putenv_s(name, value.c_str()); }

[[noreturn]] void exitWith(unsigned long long code) { ExitProcess(static_cast<UINT>(code)); }
#else
std::vector<std::string> arguments(int argc, char** argv) { return {argv, argv + argc}; }

std::string workingDirectory() {
  char buffer[4096];
  return getcwd(buffer, sizeof buffer) ? buffer : "";
}

unsigned long processId() { return static_cast<unsigned long>(getpid()); }

std::string windowRequest() { return "none"; }

unsigned long startGrandchild() {
  char self[4096];
  ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
  if (length <= 0) return 0;
  self[length] = '\0';
  char* argv[] = {self, const_cast<char*>("grandchild"), nullptr};
  pid_t pid = 0;
  if (posix_spawn(&pid, self, nullptr, nullptr, argv, environ) != 0) return 0;
  return static_cast<unsigned long>(pid);
}

void setVariable(const char* name, const std::string& value) {
  if (value.empty())
    unsetenv(name);
  else
    setenv(name, value.c_str(), 1);
}

[[noreturn]] void exitWith(unsigned long long code) { std::_Exit(static_cast<int>(code & 0xff)); }
#endif

// Reads one line from standard input without its line end; false at the end.
bool readLine(std::string& line) {
  line.clear();
  int c;
  while ((c = std::getc(stdin)) != EOF) {
    if (c == '\n') break;
    line += static_cast<char>(c);
  }
  if (c == EOF && line.empty()) return false;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return true;
}

std::vector<std::string> scriptTurns(const std::string& script) {
  std::vector<std::string> turns(1);
  std::istringstream lines(script);
  std::string line;
  while (std::getline(lines, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line == "%%") {
      turns.emplace_back();
      continue;
    }
    turns.back() += line + "\n";
  }
  return turns;
}

void holdDialogue(const std::string& scriptPath) {
  std::vector<std::string> turns = scriptTurns(readFile(scriptPath));
  std::string log = variable("FAKE_TOOL_DIALOGUE_LOG");
  std::size_t next = 0;
  std::string line;
  while (readLine(line)) {
    if (!log.empty()) appendFile(log, line + "\n");
    if (next < turns.size()) writeAll(stdout, turns[next++]);
  }
  if (variable("FAKE_TOOL_KEEP_ALIVE") == "1") {
    for (;;) sleepMs(1000);
  }
}

void applyCommandScript(int argc, char** argv) {
  std::string folder = variable("FAKE_TOOL_SCRIPTS");
  if (folder.empty() || argc < 1) return;
  std::string name = argv[0];
  std::size_t slash = name.find_last_of("/\\");
  if (slash != std::string::npos) name.erase(0, slash + 1);
  if (name.size() > 4 && (name.ends_with(".exe") || name.ends_with(".EXE")))
    name.resize(name.size() - 4);
  std::string key = name;
  for (int i = 1; i < argc; ++i) key += std::string(" ") + argv[i];
  for (char& c : key) {
    bool kept = std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == ' ';
    if (!kept) c = '_';
  }
  std::istringstream lines(readFile(folder + "/" + key + ".env"));
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::size_t equals = line.find('=');
    if (equals == std::string::npos) continue;
    std::string value = line.substr(equals + 1);
    for (std::size_t at = value.find("{scripts}"); at != std::string::npos;
         at = value.find("{scripts}")) {
      value.replace(at, 9, folder);
    }
    setVariable(line.substr(0, equals).c_str(), value);
  }
}

}  // namespace

int main(int argc, char** argv) {
#ifdef _WIN32
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
#endif
  applyCommandScript(argc, argv);
  if (std::string path = variable("FAKE_TOOL_PID_FILE"); !path.empty()) {
    std::ofstream(path, std::ios::binary) << processId() << "\n";
  }
  std::string report = variable("FAKE_TOOL_REPORT");
  if (report == "argv") {
    std::string out;
    for (const std::string& argument : arguments(argc, argv)) out += argument + '\0';
    writeAll(stdout, out);
  } else if (report == "crt-argv") {
    std::string out;
    for (int i = 0; i < argc; ++i) out += std::string(argv[i]) + '\0';
    writeAll(stdout, out);
  } else if (report == "window") {
    writeAll(stdout, windowRequest());
  } else if (report == "cwd") {
    writeAll(stdout, workingDirectory());
  }
  if (std::string path = variable("FAKE_TOOL_STDOUT_FILE"); !path.empty())
    writeAll(stdout, readFile(path));
  if (std::string path = variable("FAKE_TOOL_STDERR_FILE"); !path.empty())
    writeAll(stderr, readFile(path));
  writePattern(stdout, number("FAKE_TOOL_STDOUT_BYTES"));
  writePattern(stderr, number("FAKE_TOOL_STDERR_BYTES"));
  if (variable("FAKE_TOOL_STDIN") == "echo") {
    std::vector<char> buffer(64 * 1024);
    std::size_t n;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), stdin)) > 0) {
      std::fwrite(buffer.data(), 1, n, stdout);
      std::fflush(stdout);
    }
  }
  if (std::string script = variable("FAKE_TOOL_DIALOGUE"); !script.empty()) holdDialogue(script);
  if (unsigned long long hold = number("FAKE_TOOL_GRANDCHILD_MS"); hold > 0) {
    // The copy only sleeps: it is told nothing but how long, and where its id goes.
    std::string pidFile = variable("FAKE_TOOL_GRANDCHILD_PID_FILE");
    unsigned long long exitCode = number("FAKE_TOOL_EXIT");
    const char* cleared[] = {
        "FAKE_TOOL_REPORT",       "FAKE_TOOL_STDOUT_FILE",   "FAKE_TOOL_STDERR_FILE",
        "FAKE_TOOL_STDOUT_BYTES", "FAKE_TOOL_STDERR_BYTES",  "FAKE_TOOL_STDIN",
        "FAKE_TOOL_DIALOGUE",     "FAKE_TOOL_GRANDCHILD_MS", "FAKE_TOOL_EXIT"};
    for (const char* name : cleared) setVariable(name, "");
    setVariable("FAKE_TOOL_PID_FILE", pidFile);
    setVariable("FAKE_TOOL_SLEEP_MS", std::to_string(hold));
    startGrandchild();
    std::fflush(nullptr);
    exitWith(exitCode);
  }
  sleepMs(number("FAKE_TOOL_SLEEP_MS"));
  std::fflush(nullptr);
  exitWith(number("FAKE_TOOL_EXIT"));
}
