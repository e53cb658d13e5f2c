// Prints, one per line: the working directory, PATH, and PLYCONV_PROBE.
#include <windows.h>

#include <cstdio>

static void show(const char* label, const wchar_t* value) {
  char out[32768];
  int n = WideCharToMultiByte(CP_UTF8, 0, value, -1, out, sizeof out, nullptr, nullptr);
  // A value whose UTF-8 form does not fit out prints as empty.
  std::printf("%s=%s\n", label, n > 0 ? out : "");
}

int main() {
  wchar_t buf[32768];
  DWORD n = GetCurrentDirectoryW(32768, buf);
  show("cwd", n ? buf : L"");
  n = GetEnvironmentVariableW(L"PATH", buf, 32768);
  // buf still holds the previous value when a call returns 0, so without the check an unset PATH
  // would print the working directory.
  show("PATH", n ? buf : L"");
  n = GetEnvironmentVariableW(L"PLYCONV_PROBE", buf, 32768);
  show("PLYCONV_PROBE", n ? buf : L"");
  return 0;
}
