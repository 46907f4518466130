// Shared by the interpreter's fuzz entry points: one interpreter per input,
// message boxes answered, the input text handed to scripts by a host
// function, and a walk over the heap after a full collection.
#pragma once

#include <windows.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz.h"
#include "scheme/sch_impl.h"

namespace fuzz_scheme {

// Interprets the bytes as UTF-8 where they are, each other byte as one unit.
inline std::u16string text_of(const uint8_t* data, size_t size) {
    std::u16string s;
    for (size_t i = 0; i < size; i++) {
        unsigned b = data[i];
        if (b >= 0xE0 && b < 0xF0 && i + 2 < size && (data[i + 1] & 0xC0) == 0x80 &&
            (data[i + 2] & 0xC0) == 0x80) {
            s += static_cast<char16_t>((b & 0x0F) << 12 | (data[i + 1] & 0x3F) << 6 | (data[i + 2] & 0x3F));
            i += 2;
        } else if (b >= 0xC2 && b < 0xE0 && i + 1 < size && (data[i + 1] & 0xC0) == 0x80) {
            s += static_cast<char16_t>((b & 0x1F) << 6 | (data[i + 1] & 0x3F));
            i += 1;
        } else {
            s += static_cast<char16_t>(b ? b : ' ');
        }
    }
    return s;
}

// A text for a report: units past ASCII as \uXXXX.
inline std::string ascii(const std::u16string& s) {
    std::string out;
    for (char16_t c : s) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "\\u%04X", static_cast<unsigned>(c));
        out += c >= 0x20 && c < 0x7F ? std::string(1, static_cast<char>(c)) : std::string(hex);
    }
    return out;
}

// The library the program loads at start-up.
inline const std::u16string& library() {
    static const std::u16string text = [] {
        std::ifstream in(TAVRELIX_SOURCE_DIR "/scmlib/init.scm", std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        std::string bytes = s.str();
        return text_of(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    }();
    return text;
}

inline std::u16string& input() {
    static std::u16string text;
    return text;
}

// The budget of a run: key polls answered "not pressed" until it is spent,
// then the cancel key reads as held, so a run that never ends is cancelled
// the same way for a given input every time. The interpreter polls after
// every 500 applications; 128 polls keep plain unbounded recursion (whose
// heap and dump grow with every level, each collection marking them all)
// well under a second under the sanitizers. Applications that each do much
// work (a large string made in a loop) are stopped by the clock instead,
// at the first poll after a quarter of a second; the payload cap bounds the
// work of each to a few megabytes, so 500 of them stay well under a second
// too. A call that outlasts the fuzzer's time-out therefore never polled: a
// hang.
constexpr long kPolls = 128;
constexpr uint64_t kPayloadCap = 4u << 20;
inline long& polls_left() {
    static long n = 0;
    return n;
}
inline std::chrono::steady_clock::time_point& deadline() {
    static std::chrono::steady_clock::time_point t;
    return t;
}
// The input's runs have the clock too; the harness's own (the library, the
// checks afterwards) only polls.
inline void set_budget(long polls, bool clock = true) {
    polls_left() = polls;
    deadline() = clock ? std::chrono::steady_clock::now() + std::chrono::milliseconds(250)
                       : std::chrono::steady_clock::time_point::max();
}

inline int answer_box(HWND, LPCWSTR, LPCWSTR, UINT) {
    return IDOK;
}
inline short key_state(int) {
    const bool spent = --polls_left() < 0 || std::chrono::steady_clock::now() > deadline();
    return spent ? static_cast<short>(0x8000) : 0;
}

inline SchemeCell* host_input(SchemeInterpreter* sc, SchemeCell**, int) {
    return sch_safe_make_string(sc, input().c_str());
}
inline SchemeCell* host_fail(SchemeInterpreter*, SchemeCell** args, int count) {
    if (count > 0) {
        std::string text;
        for (const char16_t* p = sch_string_text(args[0]); p && *p; ++p) text += *p < 0x80 ? char(*p) : '?';
        std::fprintf(stderr, "datum written as: %s\n", text.c_str());
    }
    fuzz_check(false, "the script found a difference");
    return nullptr;
}

inline void discard(SchemeInterpreter*, const char16_t*, uint32_t) {}

struct Interpreter {
    SchemeInterpreter* sc = nullptr;
    SchemeCell* plus = nullptr; // the primitive bound to + at creation
    Win32HostHooks saved;
    explicit Interpreter(long polls, bool clock = true) : saved(Win32GetHostHooks()) {
        Win32SetHostHooks({answer_box, key_state});
        set_budget(polls, clock);
        sc = sch_create();
        fuzz_check(sc != nullptr, "create");
        sc->payloadCap = kPayloadCap;
        port_of(sc->outport)->output = discard;
        port_of(sc->errport)->output = discard;
        sch_register_host_function(sc, u"fuzz-input", host_input, 0, 0, u"");
        sch_register_host_function(sc, u"fuzz-fail", host_fail, 0, 1, u"S");
        plus = sch_safe_load_string(sc, u"+");
        fuzz_check(plus && sch_safe_protect(sc, plus) == 0, "the primitive +");
    }
    ~Interpreter() {
        sch_destroy(sc);
        Win32SetHostHooks(saved);
    }

    bool in_heap(const SchemeCell* c) const {
        if (c == sc->NIL || c == sc->T || c == sc->F || c == sc->UNDEF) return true;
        for (int s = 0; s <= sc->lastSegment; s++)
            if (c >= sc->segments[s] && c < sc->segments[s] + sc->segmentCells[s]) return c->flags != 0;
        return false;
    }

    // After a full collection every pair and closure points at live cells.
    void check_heap() const {
        sch_collect(sc, sc->NIL, sc->NIL, true);
        for (int s = 0; s <= sc->lastSegment; s++) {
            for (const SchemeCell* c = sc->segments[s]; c < sc->segments[s] + sc->segmentCells[s]; ++c) {
                if (c->flags == 0 || (c->flags & SCH_ATOM)) continue;
                fuzz_check(in_heap(c->a.car) && in_heap(c->b.cdr), "a live cell points at a free one");
            }
        }
        fuzz_check(sc->dumpCount == 0 && sc->runDepth == 0, "the interpreter is left inside a run");
    }

    // The interpreter still answers after whatever the input did. A script
    // may bind + to something else (its own right): then the answer asked
    // for is a constant's.
    void check_usable() const {
        set_budget(1 << 20, false);
        SchemeCell* v = sch_safe_load_string(sc, u"3");
        fuzz_check(v && is_int(v) && v->a.ival == 3, "3 is not 3 afterwards");
        if (sch_safe_load_string(sc, u"+") != plus) return;
        v = sch_safe_load_string(sc, u"(+ 1 2)");
        fuzz_check(v && is_int(v) && v->a.ival == 3, "(+ 1 2) is not 3 afterwards");
    }
};

// Expressions whose value the builder knows, drawn from bytes (zeros once
// they run out): integer arithmetic kept within a billion, strings of a few
// characters (kana among them), lists and vectors of integers, and tests of
// them. expression() gives the text of one and what `write` prints of its
// value, each computed here by the model, not by the interpreter.
class ValueGen {
public:
    ValueGen(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    struct Expr {
        std::string text, written;
    };
    Expr expression() {
        switch (byte() % 5) {
        case 0: {
            const Int i = integer(3);
            return {i.text, std::to_string(i.v)};
        }
        case 1: {
            const Str s = string(3);
            std::string w = "\"";
            for (const std::string& c : s.v) w += c;
            return {s.text, w + "\""};
        }
        case 2: {
            const List l = list(3);
            return {l.text, written(l.v, "(")};
        }
        case 3: {
            const List v = vector(3);
            return {v.text, written(v.v, "#(")};
        }
        default: {
            const Int a = integer(2), b = integer(2);
            const List l = list(2), m = list(2);
            switch (byte() % 3) {
            case 0: return {"(< " + a.text + " " + b.text + ")", a.v < b.v ? "#t" : "#f"};
            case 1: return {"(= " + a.text + " " + b.text + ")", a.v == b.v ? "#t" : "#f"};
            default: return {"(equal? " + l.text + " " + m.text + ")", l.v == m.v ? "#t" : "#f"};
            }
        }
        }
    }
    bool exhausted() const { return at_ >= size_; }

private:
    struct Int {
        std::string text;
        int64_t v;
    };
    struct Str {
        std::string text;
        std::vector<std::string> v; // one character each
    };
    struct List {
        std::string text;
        std::vector<int64_t> v;
    };
    static constexpr int64_t kLimit = 1000000000;

    unsigned byte() { return at_ < size_ ? data_[at_++] : 0; }

    static std::string written(const std::vector<int64_t>& v, const char* open) {
        std::string s = open;
        for (size_t i = 0; i < v.size(); i++) {
            if (i) s += ' ';
            s += std::to_string(v[i]);
        }
        return s + ")";
    }
    static std::string items(const std::vector<int64_t>& v) {
        std::string s;
        for (int64_t x : v) {
            s += ' ';
            s += std::to_string(x);
        }
        return s;
    }

    Int literal() {
        const int64_t v = static_cast<int8_t>(byte()) * (byte() % 4 == 0 ? 1000003 : 1);
        return {std::to_string(v), v};
    }
    Int integer(int depth) {
        if (depth <= 0) return literal();
        const unsigned op = byte() % 18;
        if (op < 3) return literal();
        const Int a = integer(depth - 1), b = integer(depth - 1);
        const auto two = [&](const char* f, int64_t v) -> Int {
            if (v > kLimit || v < -kLimit) return a;
            return {std::string("(") + f + " " + a.text + " " + b.text + ")", v};
        };
        switch (op) {
        case 3: return two("+", a.v + b.v);
        case 4: return two("-", a.v - b.v);
        case 5: return two("*", a.v * b.v);
        case 6: return b.v ? two("quotient", a.v / b.v) : a;
        case 7: return b.v ? two("remainder", a.v % b.v) : a;
        case 8: return b.v ? two("modulo", ((a.v % b.v) + b.v) % b.v) : a;
        case 9: return two("max", std::max(a.v, b.v));
        case 10: return two("min", std::min(a.v, b.v));
        case 11: return {"(abs " + a.text + ")", a.v < 0 ? -a.v : a.v};
        case 12: return {"(- " + a.text + ")", -a.v};
        case 13: {
            const Str s = string(depth - 1);
            return {"(string-length " + s.text + ")", static_cast<int64_t>(s.v.size())};
        }
        case 14: {
            const List l = list(depth - 1);
            if (l.v.empty()) return {"(length " + l.text + ")", 0};
            return {"(car " + l.text + ")", l.v[0]};
        }
        case 15: {
            const List v = vector(depth - 1);
            if (v.v.empty()) return {"(vector-length " + v.text + ")", 0};
            const size_t i = byte() % v.v.size();
            return {"(vector-ref " + v.text + " " + std::to_string(i) + ")", v.v[i]};
        }
        case 16: return two("(lambda (x y) (if (< x y) x (- y)))", a.v < b.v ? a.v : -b.v);
        default: return two("(lambda (x y) (let ((z (+ x x))) (- z y)))", 2 * a.v - b.v);
        }
    }
    Str string(int depth) {
        static const char* const chars[] = {"a",           "Z", " ", "0", "\xE3\x81\x82", "\xE3\x82\xA2",
                                            "\xEF\xBC\xA1"};
        const unsigned op = depth <= 0 ? 0 : byte() % 6;
        if (op <= 1) {
            Str s{"\"", {}};
            for (unsigned n = byte() % 5; n > 0; n--) s.v.push_back(chars[byte() % 7]);
            for (const std::string& c : s.v) s.text += c;
            s.text += "\"";
            return s;
        }
        if (op == 2) {
            const Str a = string(depth - 1), b = string(depth - 1);
            Str s{"(string-append " + a.text + " " + b.text + ")", a.v};
            s.v.insert(s.v.end(), b.v.begin(), b.v.end());
            return s;
        }
        if (op == 3) {
            const Str a = string(depth - 1);
            const size_t i = byte() % (a.v.size() + 1), j = i + byte() % (a.v.size() - i + 1);
            return {"(substring " + a.text + " " + std::to_string(i) + " " + std::to_string(j) + ")",
                    std::vector<std::string>(a.v.begin() + static_cast<long>(i),
                                             a.v.begin() + static_cast<long>(j))};
        }
        if (op == 4) {
            const Int a = integer(depth - 1);
            Str s{"(number->string " + a.text + ")", {}};
            for (char c : std::to_string(a.v)) s.v.push_back(std::string(1, c));
            return s;
        }
        const unsigned n = byte() % 4;
        return {"(make-string " + std::to_string(n) + " #\\a)", std::vector<std::string>(n, "a")};
    }
    List list(int depth) {
        const unsigned op = depth <= 0 ? 0 : byte() % 9;
        if (op <= 1) {
            List l{"(list", {}};
            for (unsigned n = byte() % 4; n > 0; n--) {
                const Int a = integer(depth - 1);
                l.text += " " + a.text;
                l.v.push_back(a.v);
            }
            l.text += ")";
            return l;
        }
        List a = list(depth - 1);
        switch (op) {
        case 2: {
            const Int x = integer(depth - 1);
            a.v.insert(a.v.begin(), x.v);
            return {"(cons " + x.text + " " + a.text + ")", a.v};
        }
        case 3: {
            const List b = list(depth - 1);
            a.v.insert(a.v.end(), b.v.begin(), b.v.end());
            return {"(append " + a.text + " " + b.text + ")", a.v};
        }
        case 4: return {"(reverse " + a.text + ")", std::vector<int64_t>(a.v.rbegin(), a.v.rend())};
        case 5:
            if (a.v.empty()) return a;
            return {"(cdr " + a.text + ")", std::vector<int64_t>(a.v.begin() + 1, a.v.end())};
        case 6: {
            for (int64_t& x : a.v) x = x * 3 - 1;
            return {"(map (lambda (x) (- (* x 3) 1)) " + a.text + ")", a.v};
        }
        case 7: {
            const size_t k = byte() % (a.v.size() + 1);
            return {"(list-tail " + a.text + " " + std::to_string(k) + ")",
                    std::vector<int64_t>(a.v.begin() + static_cast<long>(k), a.v.end())};
        }
        default: {
            const List v = vector(depth - 1);
            return {"(vector->list " + v.text + ")", v.v};
        }
        }
    }
    List vector(int depth) {
        const unsigned op = depth <= 0 ? 0 : byte() % 3;
        if (op == 0) {
            const List l = list(depth - 1);
            return {"(list->vector " + l.text + ")", l.v};
        }
        if (op == 1) {
            const unsigned n = byte() % 4;
            const Int a = integer(depth - 1);
            return {"(make-vector " + std::to_string(n) + " " + a.text + ")", std::vector<int64_t>(n, a.v)};
        }
        const List l = list(depth - 1);
        return {"(vector" + items(l.v) + ")", l.v};
    }

    const uint8_t* data_;
    size_t size_, at_ = 0;
};

} // namespace fuzz_scheme
