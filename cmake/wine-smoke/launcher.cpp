// Starts a program named command.com with CreateProcessW, in the ways a tool
// may do it, and checks that ours runs (it exits 7) and not anything built in:
//   1. lpApplicationName = full path
//   2. lpApplicationName = NULL, quoted full path in the command line
//   3. SearchPathW for "command.com" on PATH, then CreateProcessW on its result
//   4. lpApplicationName = NULL, bare "command.com" (CreateProcessW's own search)
// argv[1]: the Unix path of our command.com (as ctest passes it).
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

std::wstring widen(const char* s) {
  int n = MultiByteToWideChar(CP_UTF8, 0, s, -1, nullptr, 0);
  std::wstring w(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, s, -1, w.data(), n);
  w.resize(static_cast<size_t>(n - 1));
  return w;
}

std::string narrow(const std::wstring& w) {
  int n = WideCharToMultiByte(CP_UTF8, 0, w.c_str(), -1, nullptr, 0, nullptr, nullptr);
  std::string s(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, w.c_str(), -1, s.data(), n, nullptr, nullptr);
  s.resize(static_cast<size_t>(n - 1));
  return s;
}

// Unix path -> Z:\ path (Wine maps / to Z:).
std::wstring windows_path(std::wstring p) {
  for (auto& c : p)
    if (c == L'/') c = L'\\';
  if (!p.empty() && p[0] == L'\\') p = L"Z:" + p;
  return p;
}

// Returns the child's exit code, or -1 when it could not be started.
long run(const wchar_t* app, std::wstring cmdline) {
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(app, cmdline.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si,
                      &pi)) {
    std::printf("  CreateProcessW failed: error %lu\n", GetLastError());
    return -1;
  }
  WaitForSingleObject(pi.hProcess, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(pi.hProcess, &code);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return static_cast<long>(code);
}

int failures = 0;

void expect(const char* what, long code) {
  std::printf("%s: exit %ld -> %s\n", what, code, code == 7 ? "ours" : "NOT OURS");
  std::fflush(stdout);
  if (code != 7) ++failures;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: launcher PATH-OF-command.com\n");
    return 2;
  }
  const std::wstring full = windows_path(widen(argv[1]));
  std::printf("our command.com: %s\n", narrow(full).c_str());
  std::fflush(stdout);

  expect("1 full path as lpApplicationName", run(full.c_str(), L"command.com /c exit 5"));
  expect("2 quoted full path in command line", run(nullptr, L"\"" + full + L"\" /c exit 5"));

  wchar_t found[MAX_PATH];
  DWORD n = SearchPathW(nullptr, L"command.com", nullptr, MAX_PATH, found, nullptr);
  if (n == 0 || n >= MAX_PATH) {
    std::printf("3 SearchPathW: not found (error %lu)\n", GetLastError());
    ++failures;
  } else {
    std::printf("3 SearchPathW: %s\n", narrow(found).c_str());
    expect("3 SearchPathW result as lpApplicationName", run(found, L"command.com /c exit 5"));
  }

  expect("4 bare command.com, CreateProcessW's own search", run(nullptr, L"command.com /c exit 5"));
  return failures == 0 ? 0 : 1;
}
