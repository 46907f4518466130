// Cross-thread SendMessageW round trips from a worker to a window of the
// main thread, while the main thread waits in its message loop: with no
// display (the wait the benchmarks use), and through the Qt display's wait,
// as the program waits. Against the same round trips between two threads
// over a std::condition_variable (each side blocks: the honest blocking
// reference) and over spinning atomics (neither side ever sleeps: the
// floor).
//
// 100,000 round trips back to back; then fewer with some work of the
// sender's between sends, as a worker's progress messages come: a gap the
// receiver's wait spans, and one it does not (it blocks, and the send wakes
// it). The work between sends is left out of the times.
//
// Each reply is a function of the value sent that only the receiving side
// computes; the sender compares every reply with the value it expects, and
// the digests of the replies of the two halves of a figure are compared.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#include <windows.h>

#include "bench/common/bench_display.h"
#include "bench/common/bench_summary.h"

namespace {

constexpr UINT kAsk = WM_APP + 1;
constexpr UINT kDone = WM_APP + 2;

using Clock = std::chrono::steady_clock;

// How the sends come: the sender's work between two sends (microseconds)
// and how many round trips; whether the figure against the floor has a
// target (a sender that works longer than the receiver waits awake pays a
// wake-up the spinning floor never does).
struct Spacing {
    int gapUs;
    int trips;
    bool nearFloor;
};
const Spacing kSpacings[] = {{0, 100000, true}, {30, 20000, true}, {500, 2000, false}};
Spacing g_spacing = kSpacings[0];

// The reply to value v: computed by the receiving side only.
uint64_t Answer(uint64_t v) {
    uint64_t x = (v + 1) * 0x9E3779B97F4A7C15ull;
    return x ^ (x >> 29);
}

inline void Relax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

// The sender's work between sends: the clock read until the gap has passed.
void Work() {
    if (!g_spacing.gapUs) return;
    const auto until = Clock::now() + std::chrono::microseconds(g_spacing.gapUs);
    while (Clock::now() < until) {
    }
}

// What the sending side saw: every reply checked, and a digest of them all.
struct Seen {
    BenchDigest digest;
    int replies = 0;
    int wrong = 0;
    void Reply(uint64_t v, uint64_t reply) {
        ++replies;
        wrong += reply != Answer(v);
        digest.Add(&reply, sizeof reply);
    }
    std::string Text() const {
        return std::to_string(replies) + " replies, " + std::to_string(wrong) + " wrong, " + digest.Text();
    }
};

// The receiving window: answers kAsk with Answer(wParam); a value out of
// order counts as a wrong reply.
uint64_t g_next = 0;
int g_outOfOrder = 0;
bool g_plantWrong = false;
bool g_done = false;
LRESULT AskProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == kDone) {
        g_done = true;
        return 0;
    }
    if (m == kAsk) {
        g_outOfOrder += w != g_next;
        g_next = w + 1;
        // A wrong reply planted for scripts/bench_check.sh.
        if (g_plantWrong && w == 500) return static_cast<LRESULT>(Answer(w) + 1);
        return static_cast<LRESULT>(Answer(w));
    }
    return DefWindowProcW(h, m, w, l);
}

// The round trips through this thread's message loop; seconds.
double Sends(Seen* seen) {
    static HWND wnd = [] {
        WNDCLASSW wc{};
        wc.lpszClassName = u"BenchSend";
        wc.lpfnWndProc = AskProc;
        RegisterClassW(&wc);
        return CreateWindowExW(0, u"BenchSend", u"", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    }();
    g_next = 0;
    g_outOfOrder = 0;
    g_done = false;
    auto t0 = Clock::now();
    std::thread worker([&] {
        for (int i = 0; i < g_spacing.trips; ++i) {
            Work();
            uint64_t v = static_cast<uint64_t>(i);
            seen->Reply(v, static_cast<uint64_t>(SendMessageW(wnd, kAsk, static_cast<WPARAM>(v), 0)));
        }
        PostMessageW(wnd, kDone, 0, 0);
    });
    MSG m;
    while (!g_done && GetMessageW(&m, nullptr, 0, 0)) DispatchMessageW(&m);
    worker.join();
    auto t1 = Clock::now();
    seen->wrong += g_outOfOrder;
    return std::chrono::duration<double>(t1 - t0).count();
}

// The same values over a mutex and two condition variables.
double ConditionPingPong(Seen* seen) {
    std::mutex mu;
    std::condition_variable askCv, replyCv;
    bool asked = false, replied = false;
    uint64_t value = 0, reply = 0;
    auto t0 = Clock::now();
    std::thread server([&] {
        for (int i = 0; i < g_spacing.trips; ++i) {
            std::unique_lock<std::mutex> lock(mu);
            askCv.wait(lock, [&] { return asked; });
            asked = false;
            reply = Answer(value);
            replied = true;
            lock.unlock();
            replyCv.notify_one();
        }
    });
    for (int i = 0; i < g_spacing.trips; ++i) {
        Work();
        uint64_t v = static_cast<uint64_t>(i), r;
        {
            std::lock_guard<std::mutex> lock(mu);
            value = v;
            asked = true;
        }
        askCv.notify_one();
        {
            std::unique_lock<std::mutex> lock(mu);
            replyCv.wait(lock, [&] { return replied; });
            replied = false;
            r = reply;
        }
        seen->Reply(v, r);
    }
    server.join();
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

// The same values over atomics both sides spin on.
double SpinningPingPong(Seen* seen) {
    std::atomic<uint64_t> ask{0}, done{0};
    uint64_t value = 0, reply = 0;
    const uint64_t trips = static_cast<uint64_t>(g_spacing.trips);
    auto t0 = Clock::now();
    std::thread server([&] {
        for (uint64_t n = 1; n <= trips; ++n) {
            while (ask.load(std::memory_order_acquire) != n) Relax();
            reply = Answer(value);
            done.store(n, std::memory_order_release);
        }
    });
    for (uint64_t n = 1; n <= trips; ++n) {
        Work();
        value = n - 1;
        ask.store(n, std::memory_order_release);
        while (done.load(std::memory_order_acquire) != n) Relax();
        seen->Reply(n - 1, reply);
    }
    server.join();
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

// Microseconds a round trip, the sender's work between sends left out.
double PerTrip(double seconds) {
    return seconds * 1e6 / g_spacing.trips - g_spacing.gapUs;
}

// The best of a few runs, as the machine's other work comes and goes; the
// replies of every run are checked, and those of a run with a wrong one
// are the ones compared.
template <class F> double Best(F run, Seen* seen) {
    double best = 1e9;
    for (int r = 0; r < 3; ++r) {
        Seen s;
        double t = run(&s);
        if (t < best) best = t;
        if (r == 0 || s.wrong) *seen = s;
    }
    return best;
}

struct Times {
    Seen cond, spin, plain, qt;
    double tCond = 0, tSpin = 0, tPlain = 0, tQt = 0;
};

bool g_failed = false;

// Our send is held to the blocking reference (no slower), and, where the
// receiver's wait spans the gap, to within 20x of the floor.
void Figure(const char* wait, double ours, const Seen& sent, const char* refName, double ref,
            const Seen& refSeen, double target) {
    const std::string spacing =
        g_spacing.gapUs ? std::to_string(g_spacing.gapUs) + " us of work between sends" : "back to back";
    const double o = PerTrip(ours), r = PerTrip(ref);
    std::printf("%6d SendMessageW, %-20s %-31s %8.3f us a round trip   %-20s %8.3f us   ratio %6.2f   %s\n",
                g_spacing.trips, wait, spacing.c_str(), o, refName, r, o / r, sent.Text().c_str());
    const BenchResults results{sent.Text(), refSeen.Text()};
    g_failed |= sent.wrong != 0 || refSeen.wrong != 0 || results.ours != results.reference;
    char figure[200];
    std::snprintf(figure, sizeof figure, "%d cross-thread SendMessageW round trips, %s, %s, against %s",
                  g_spacing.trips, spacing.c_str(), wait, refName);
    BenchSummary(figure, o, r, "us", target, results);
}

void Report(const Times& t) {
    Figure("the benchmarks' wait", t.tPlain, t.plain, "a condition_variable", t.tCond, t.cond, 1);
    if (g_spacing.nearFloor)
        Figure("the benchmarks' wait", t.tPlain, t.plain, "spinning atomics", t.tSpin, t.spin, 20);
    Figure("the Qt wait", t.tQt, t.qt, "a condition_variable", t.tCond, t.cond, 1);
    if (g_spacing.nearFloor) Figure("the Qt wait", t.tQt, t.qt, "spinning atomics", t.tSpin, t.spin, 20);
}

} // namespace

int main(int argc, char** argv) {
    // The spacings named by their gap ("0", "30", "500"), every one when none is.
    auto wanted = [&](const Spacing& s) {
        if (argc < 2) return true;
        for (int i = 1; i < argc; ++i)
            if (std::atoi(argv[i]) == s.gapUs) return true;
        return false;
    };
    // The waits without a display are timed first: the display, once
    // started, stays.
    // SEND_BENCH_TRIPS: the round trips of every spacing (a short run).
    const char* trips = std::getenv("SEND_BENCH_TRIPS");
    g_plantWrong = BenchWrong("send");
    constexpr size_t n = std::size(kSpacings);
    Spacing spacings[n];
    for (size_t i = 0; i < n; ++i) {
        spacings[i] = kSpacings[i];
        if (trips && std::atoi(trips) > 0) spacings[i].trips = std::atoi(trips);
    }
    Times times[n];
    for (size_t i = 0; i < n; ++i) {
        g_spacing = spacings[i];
        if (!wanted(g_spacing)) continue;
        times[i].tCond = Best(ConditionPingPong, &times[i].cond);
        times[i].tSpin = Best(SpinningPingPong, &times[i].spin);
        times[i].tPlain = Best(Sends, &times[i].plain);
    }
    InitBenchDisplay();
    for (size_t i = 0; i < n; ++i) {
        g_spacing = spacings[i];
        if (wanted(g_spacing)) times[i].tQt = Best(Sends, &times[i].qt);
    }
    for (size_t i = 0; i < n; ++i) {
        g_spacing = spacings[i];
        if (wanted(g_spacing)) Report(times[i]);
    }
    return g_failed ? 1 : 0;
}
