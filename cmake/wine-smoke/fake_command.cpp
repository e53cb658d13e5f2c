// Stands in for a command interpreter named command.com: says who it is and
// exits 7, so a caller can tell it from Wine's built-in one.
#include <cstdio>

int main() {
  std::printf("fake command.com\n");
  return 7;
}
