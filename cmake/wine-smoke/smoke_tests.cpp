/*
 * Checks that a Windows build runs with working file calls, sharing rules and JSON parsing. One
 * test writes and rereads a temporary file, then expects a second, exclusive open to be refused
 * while the first handle is open.
 */
#include <windows.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>

namespace {

// Closes its handle at the end of the scope, also when an ASSERT returns early; copying is barred
// to prevent a double close.
struct Handle {
  HANDLE h;
  explicit Handle(HANDLE v) : h(v) {}
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() {
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  }
};

}  // namespace

TEST(Smoke, Works) {
  const std::wstring name = L"smoke-share-" + std::to_wstring(GetCurrentProcessId()) + L".tmp";
  {
    Handle first(CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE,
                             FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, CREATE_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_NE(first.h, INVALID_HANDLE_VALUE) << GetLastError();

    const char text[] = "hello\r\n";
    DWORD n = 0;
    ASSERT_TRUE(WriteFile(first.h, text, sizeof text - 1, &n, nullptr));
    EXPECT_EQ(n, sizeof text - 1);
    ASSERT_NE(SetFilePointer(first.h, 0, nullptr, FILE_BEGIN), INVALID_SET_FILE_POINTER);
    char back[16] = {};
    ASSERT_TRUE(ReadFile(first.h, back, sizeof back, &n, nullptr));
    EXPECT_EQ(std::string(back, n), "hello\r\n");

    // Share mode 0 conflicts with the access first already holds.
    Handle second(CreateFileW(name.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr));
    // Read at once, before another call can change it.
    const DWORD error = GetLastError();
    EXPECT_EQ(second.h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(error, static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  }
  // Both handles must be closed by now: first did not allow FILE_SHARE_DELETE.
  EXPECT_TRUE(DeleteFileW(name.c_str())) << GetLastError();
  EXPECT_EQ(nlohmann::json::parse(R"({"ok":true})")["ok"], true);
}
