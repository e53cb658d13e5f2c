// Writes "a\r\nb\r\n" byte for byte to stdout and exits 3, or exits argv[1].
#include <windows.h>

#include <cstdlib>

int main(int argc, char** argv) {
  if (argc > 1) return std::atoi(argv[1]);
  const char text[] = "a\r\nb\r\n";
  DWORD n = 0;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text, sizeof text - 1, &n, nullptr);
  return 3;
}
