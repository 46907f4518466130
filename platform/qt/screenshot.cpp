// TAVRELIX_SCREENSHOT: the first top-level window shown is written as PNG (a
// relative name taken from the directory the program started in) at its
// first idle, the milliseconds since the process started (to the window
// drawn into a picture; counted from TAVRELIX_SPAWN_NS when the spawner gives it) go to
// stderr, and the window is closed (IDCANCEL for a dialog, WM_CLOSE for a
// frame).
#include <QPixmap>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <time.h>
#include <unistd.h>

#include "display/display.h"
#include "qt_internal.h"
#include "win32/sysinfo.h"

namespace {

std::string g_path;
bool g_done = false;

void AtIdle() {
    if (g_done) return;
    HWND hwnd = win32bk::FirstShownTopLevel();
    if (!hwnd || !IsWindow(hwnd) || !IsWindowVisible(hwnd)) return;
    g_done = true;
    // Whatever the idle update changed is painted first.
    UpdateWindow(hwnd);
    // The time is taken once the window is drawn into a picture, as the
    // benchmark's reference does; turning it into pixels and a PNG is the
    // switch's own work, not the program's start.
    const QPixmap drawn = qtbk::Grab(hwnd);
    std::fprintf(stderr, "%.3f\n", qtbk::MillisecondsSinceStart());
    qtplatform::SavePng(qtbk::ToImage(drawn), g_path);
    WCHAR cls[16] = {};
    GetClassNameW(hwnd, cls, 16);
    if (std::u16string(cls) == u"#32770")
        PostMessageW(hwnd, WM_COMMAND, MAKEWPARAM(IDCANCEL, 0), 0);
    else
        PostMessageW(hwnd, WM_CLOSE, 0, 0);
}

} // namespace

namespace qtplatform {

void InstallScreenshotFromEnvironment() {
    const char* path = std::getenv("TAVRELIX_SCREENSHOT");
    if (!path || !*path) return;
    // Where the program was started: the program changes its directory (to
    // its INITIAL_DIR) before the first window is drawn.
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(path, error);
    g_path = error ? std::string(path) : absolute.string();
    win32bk::SetIdleHook(AtIdle);
}

} // namespace qtplatform

namespace qtbk {

double MillisecondsSinceStart() {
    if (const char* spawn = std::getenv("TAVRELIX_SPAWN_NS"); spawn && *spawn) {
        char* end = nullptr;
        unsigned long long at = std::strtoull(spawn, &end, 10);
        timespec now{};
        if (end && *end == 0 && clock_gettime(CLOCK_MONOTONIC, &now) == 0) {
            unsigned long long ns = static_cast<unsigned long long>(now.tv_sec) * 1000000000ULL +
                                    static_cast<unsigned long long>(now.tv_nsec);
            if (ns >= at) return static_cast<double>(ns - at) / 1e6;
        }
    }
    std::ifstream stat("/proc/self/stat");
    std::string all((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    size_t close = all.rfind(')');
    if (close == std::string::npos) return -1;
    std::string rest = all.substr(close + 2);
    // Field 22 of the whole line is the start time; rest begins at field 3.
    size_t at = 0;
    for (int field = 3; field < 22 && at != std::string::npos; ++field) at = rest.find(' ', at) + 1;
    unsigned long long startTicks = std::strtoull(rest.c_str() + at, nullptr, 10);
    std::ifstream up("/proc/uptime");
    double uptime = 0;
    up >> uptime;
    double ticks = static_cast<double>(sysconf(_SC_CLK_TCK));
    return (uptime - static_cast<double>(startTicks) / ticks) * 1000.0;
}

} // namespace qtbk
