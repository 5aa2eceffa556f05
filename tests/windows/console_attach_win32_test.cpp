// tarnlink.exe (TL_MONITOR) as a GUI program started from a console: with no
// standard handles of its own its lines show in the starter's console; with
// handles given they go there and not to the console. Started with neither
// (as from the Start menu) its lines are dropped and it ends as it would.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace {

std::wstring monitorPath() {
    const wchar_t* path = _wgetenv(L"TL_MONITOR");
    return path ? path : L"";
}

// The console's whole screen buffer as text.
std::string consoleText() {
    const HANDLE out = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                   nullptr, OPEN_EXISTING, 0, nullptr);
    if (out == INVALID_HANDLE_VALUE) return {};
    CONSOLE_SCREEN_BUFFER_INFO info{};
    std::string text;
    if (GetConsoleScreenBufferInfo(out, &info)) {
        const DWORD cells = static_cast<DWORD>(info.dwSize.X) * static_cast<DWORD>(info.dwSize.Y);
        std::wstring wide(cells, L' ');
        DWORD read = 0;
        if (ReadConsoleOutputCharacterW(out, wide.data(), cells, COORD{0, 0}, &read)) {
            for (DWORD i = 0; i < read; ++i) text += wide[i] < 128 ? static_cast<char>(wide[i]) : '?';
        }
    }
    CloseHandle(out);
    return text;
}

// Runs the monitor with `args`, standard handles as given (none: nullptr),
// and waits (bounded) for its end; its exit status, or -1.
int runMonitor(const std::wstring& args, HANDLE out, HANDLE err) {
    std::wstring line = L"\"" + monitorPath() + L"\" " + args;
    STARTUPINFOW start{};
    start.cb = sizeof start;
    start.dwFlags = STARTF_USESTDHANDLES;
    start.hStdOutput = out;
    start.hStdError = err;
    PROCESS_INFORMATION proc{};
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, out != nullptr || err != nullptr, 0, nullptr, nullptr,
                        &start, &proc))
        return -1;
    CloseHandle(proc.hThread);
    DWORD status = static_cast<DWORD>(-1);
    if (WaitForSingleObject(proc.hProcess, 60000) == WAIT_OBJECT_0) GetExitCodeProcess(proc.hProcess, &status);
    else TerminateProcess(proc.hProcess, 99);
    CloseHandle(proc.hProcess);
    return static_cast<int>(status);
}

class ConsoleAttach : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(monitorPath().empty()) << "TL_MONITOR names tarnlink.exe";
        // A console of the test's own, the starter's console for the monitor.
        FreeConsole();
        ASSERT_TRUE(AllocConsole()) << GetLastError();
    }
    void TearDown() override { FreeConsole(); }
};

TEST_F(ConsoleAttach, LinesWithoutHandlesShowInTheStartersConsole) {
    ASSERT_EQ(consoleText().find("tarnlink 1."), std::string::npos);
    EXPECT_EQ(runMonitor(L"--version", nullptr, nullptr), 0);
    EXPECT_NE(consoleText().find("tarnlink 1."), std::string::npos) << consoleText();
    // Standard error too.
    EXPECT_EQ(runMonitor(L"--no-such-flag", nullptr, nullptr), 2);
    EXPECT_NE(consoleText().find("unknown argument '--no-such-flag'"), std::string::npos) << consoleText();
}

TEST_F(ConsoleAttach, GivenHandlesKeepTheLines) {
    wchar_t dir[MAX_PATH], file[MAX_PATH];
    ASSERT_NE(GetTempPathW(MAX_PATH, dir), 0u);
    ASSERT_NE(GetTempFileNameW(dir, L"tl", 0, file), 0u);
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    const HANDLE out = CreateFileW(file, GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(out, INVALID_HANDLE_VALUE);
    EXPECT_EQ(runMonitor(L"--version", out, out), 0);
    CloseHandle(out);

    const HANDLE in = CreateFileW(file, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(in, INVALID_HANDLE_VALUE);
    char buf[256] = {};
    DWORD got = 0;
    ReadFile(in, buf, sizeof buf - 1, &got, nullptr);
    CloseHandle(in);
    DeleteFileW(file);
    EXPECT_EQ(std::string(buf, got).rfind("tarnlink 1.", 0), 0u) << std::string(buf, got);
    EXPECT_EQ(consoleText().find("tarnlink 1."), std::string::npos) << consoleText();
}

// No console and no handles: the streams' lines go nowhere, and neither the
// C runtime nor the line sink takes that for a fault.
TEST(NoConsole, LinesAreDroppedAndTheStatusKept) {
    ASSERT_FALSE(monitorPath().empty()) << "TL_MONITOR names tarnlink.exe";
    FreeConsole();
    EXPECT_EQ(runMonitor(L"--version", nullptr, nullptr), 0);
    EXPECT_EQ(runMonitor(L"--help", nullptr, nullptr), 0);
    EXPECT_EQ(runMonitor(L"--no-such-flag", nullptr, nullptr), 2);
}

}  // namespace
