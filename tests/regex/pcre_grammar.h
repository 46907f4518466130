// A grammar of regular expressions both this engine and PCRE2 (16-bit) read
// alike, for the tests that compare the two. A pattern is written twice, in
// this engine's syntax and in PCRE2's where the two differ in meaning: \s
// (TAB, FF and space here), the negated classes and shorthands (never LF
// here), \Z, "{,m}". Constructs the two engines run differently are left
// out: quantified atoms that can match the empty text (unless the quantifier
// never runs), a quantified assertion.
#pragma once

#define PCRE2_CODE_UNIT_WIDTH 16
#include <pcre2.h>

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

// Where the grammar's choices come from: take(range) gives one in
// [0, range), left() whether any remain (none left, the grammar closes what
// it has opened with its shortest forms).
//
// A fuzz input's bytes; once they run out every choice is 0.
struct PcreByteChoices {
    const uint8_t* p;
    size_t n, i = 0;
    int take(int range) { return i < n ? p[i++] % range : 0; }
    bool left() const { return i < n; }
};

// A seeded generator's choices, never running out: the grammar's own limits
// (depth, items) end a pattern.
struct PcreRandomChoices {
    std::mt19937& rng;
    int take(int range) { return static_cast<int>(rng() % static_cast<uint32_t>(range)); }
    bool left() const { return true; }
};

struct PcrePat {
    std::u16string ours, ref;
    bool empty = false; // can match the empty text
};

inline const char16_t* const kPcreLiterals[] = {
    u"a",         u"b",          u"c",   u"x",   u"A",    u"B",   u"あ",  u"ア",  u"ｱ",
    u"Ａ",        u"ａ",         u"漢",  u"１",  u"😀",    u"𠀋",  u"1",   u"2",   u" ",
    u"-",         u"_",          u"\\.", u"\\*", u"\\(",  u"\\n", u"\\t", u"\\$", u"\\x{41}",
    u"\\x{3042}", u"\\x{1F600}", u"\\?", u"\\[", u"\\\\", u"\\{", u"\\|", u"\\^", u"\\+"};

template <class Source, size_t N> const char16_t* pcre_pick(Source& c, const char16_t* const (&table)[N]) {
    return table[c.take(static_cast<int>(N))];
}

template <class Source> struct PcreGrammar {
    Source& c;
    // Calls of groups already closed, "(?1)"; off, no choice leads to one.
    bool calls = false;
    int groups = 0;
    std::vector<int> closed;        // capturing groups closed, by number
    std::vector<bool> closed_empty; // whether each of them can match the empty text
    int in_capture = 0;             // capturing groups open around the current point
    std::vector<std::u16string> names;
    int depth = 0;
    int items = 0;

    explicit PcreGrammar(Source& ch) : c(ch) {}

    PcrePat literal() {
        const char16_t* l = pcre_pick(c, kPcreLiterals);
        return {l, l, false};
    }

    // One member of a bracket class, in both spellings.
    void member(std::u16string& ours, std::u16string& ref) {
        static const char16_t* const items[] = {
            u"a-c", u"x",   u"0-9", u"あ-う", u"_",   u"\\d", u"\\w", u"\\s",  u"😀",   u" ",  u"Ａ-Ｃ", u"ｱ",
            u"\\n", u"\\-", u"A",   u"\\.",   u"\\]", u"\\t", u"*",   u"\\\\", u"😀-😂", u"１", u"^",     u"$"};
        const char16_t* m = pcre_pick(c, items);
        ours += m;
        ref += std::u16string(m) == u"\\s" ? u"\\t\\f " : m;
    }

    PcrePat bracket() {
        PcrePat p;
        bool negated = c.take(3) == 0;
        std::u16string ob, rb;
        int n = 1 + c.take(3);
        for (int k = 0; k < n; ++k) {
            // A '^' first would negate it.
            size_t before = ob.size();
            member(ob, rb);
            if (before == 0 && ob[0] == u'^') {
                ob = u"\\^";
                rb = u"\\^";
            }
        }
        p.ours = (negated ? u"[^" : u"[") + ob + u"]";
        // A negated class never matches LF here.
        p.ref = negated ? u"[^" + rb + u"\\n]" : u"[" + rb + u"]";
        return p;
    }

    PcrePat shorthand() {
        switch (c.take(8)) {
        case 0: return {u"\\d", u"\\d", false};
        case 1: return {u"\\w", u"\\w", false};
        case 2: return {u"\\s", u"[\\t\\f ]", false};
        case 3: return {u"\\D", u"[^\\d\\n]", false};
        case 4: return {u"\\W", u"[^\\w\\n]", false};
        case 5: return {u"\\S", u"[^\\t\\f \\n]", false};
        default: return {u".", u".", false};
        }
    }

    // A fixed number of single characters, for a look-behind.
    PcrePat fixed(int length) {
        PcrePat p;
        for (int k = 0; k < length; ++k) {
            PcrePat a;
            switch (c.take(3)) {
            case 0: a = bracket(); break;
            case 1: a = shorthand(); break;
            default: a = literal(); break;
            }
            p.ours += a.ours;
            p.ref += a.ref;
        }
        return p;
    }

    PcrePat group() {
        if (depth >= 4 || !c.left()) return literal();
        int kind = c.take(8);
        std::u16string open, ropen;
        std::u16string name;
        int index = -1;
        bool capture = false;
        switch (kind) {
        case 0:
        case 1: open = u"("; break;
        case 2: open = u"(?:"; break;
        case 3:
            name = u"n" + std::u16string(1, static_cast<char16_t>(u'0' + groups));
            open = c.take(2) ? u"(?<" + name + u">" : u"(?P<" + name + u">";
            break;
        case 4: open = u"(?i:"; break;
        case 5: open = u"(?-i:"; break;
        case 6: open = u"(?s:"; break;
        default: open = u"(?>"; break;
        }
        if (kind <= 1 || kind == 3) {
            if (groups >= 9) {
                open = u"(?:";
                name.clear();
            } else {
                capture = true;
                index = ++groups;
            }
        }
        ropen = open;
        // Flags at the start of a group last to its end.
        std::u16string flags;
        if (c.take(6) == 0) flags = c.take(2) ? u"(?i)" : u"(?s)";
        ++depth;
        if (capture) ++in_capture;
        PcrePat body = alternation(false);
        if (capture) --in_capture;
        --depth;
        if (capture) {
            closed.push_back(index);
            closed_empty.push_back(body.empty);
        }
        if (!name.empty()) names.push_back(name);
        return {open + flags + body.ours + u")", ropen + flags + body.ref + u")", body.empty};
    }

    PcrePat look() {
        if (depth >= 4 || !c.left()) return literal();
        int kind = c.take(4);
        ++depth;
        PcrePat p;
        if (kind < 2) {
            PcrePat body = alternation(false);
            const char16_t* open = kind == 0 ? u"(?=" : u"(?!";
            p = {open + body.ours + u")", open + body.ref + u")", true};
        } else {
            int length = 1 + c.take(3);
            PcrePat a = fixed(length);
            std::u16string ours = a.ours, ref = a.ref;
            if (c.take(3) == 0) {
                PcrePat b = fixed(length);
                ours += u"|" + b.ours;
                ref += u"|" + b.ref;
            }
            const char16_t* open = kind == 2 ? u"(?<=" : u"(?<!";
            p = {open + ours + u")", open + ref + u")", true};
        }
        --depth;
        return p;
    }

    PcrePat anchor() {
        switch (c.take(7)) {
        case 0: return {u"^", u"^", true};
        case 1: return {u"$", u"$", true};
        case 2: return {u"\\b", u"\\b", true};
        case 3: return {u"\\B", u"\\B", true};
        case 4: return {u"\\A", u"\\A", true};
        case 5: return {u"\\z", u"\\z", true};
        // Here \Z holds before a LF that ends the subject, and at the end
        // unless a LF ends the subject.
        default: return {u"\\Z", u"(?:(?=\\n\\z)|\\z(?<!\\n))", true};
        }
    }

    PcrePat backreference() {
        if (closed.empty()) return literal();
        if (!names.empty() && c.take(3) == 0) {
            std::u16string s =
                u"\\k<" + names[static_cast<size_t>(c.take(static_cast<int>(names.size())))] + u">";
            return {s, s, true};
        }
        int g = closed[static_cast<size_t>(c.take(static_cast<int>(closed.size())))];
        // Wrapped, so that a digit after it stays a digit.
        std::u16string s = u"(?:\\" + std::u16string(1, static_cast<char16_t>(u'0' + g)) + u")";
        return {s, s, true};
    }

    // A call of a group already closed (never recursive), or a literal. Not
    // inside a capturing group: after such a call PCRE2 keeps the captures
    // made inside it ("(1|(\S)(?2))?#|((?1))" on "ab" reports group 2), where
    // a call's captures are dropped here.
    PcrePat call() {
        if (closed.empty() || in_capture > 0) return literal();
        size_t w = static_cast<size_t>(c.take(static_cast<int>(closed.size())));
        std::u16string s = u"(?" + std::u16string(1, static_cast<char16_t>(u'0' + closed[w])) + u")";
        return {s, s, static_cast<bool>(closed_empty[w])};
    }

    PcrePat atom() {
        ++items;
        if (items > 60 || !c.left()) return literal();
        switch (c.take(calls ? 18 : 16)) {
        case 0:
        case 1:
        case 2:
        case 3: return literal();
        case 16:
        case 17: return call();
        case 4:
        case 5: return bracket();
        case 6:
        case 7: return shorthand();
        case 8:
        case 9:
        case 10: return group();
        case 11: return look();
        case 12:
        case 13: return anchor();
        case 14: return backreference();
        default: {
            // A fixed text in \Q...\E.
            PcrePat a = literal();
            if (a.ours[0] == u'\\') return a;
            std::u16string q = u"(?:\\Q" + a.ours + u"b\\E)";
            return {q, q, false};
        }
        }
    }

    PcrePat quantified() {
        PcrePat a = atom();
        if (!c.left() || c.take(4)) return a;
        int q = c.take(12);
        // Forms: *, +, ?, {n}, {n,}, {n,m}, {,m} (PCRE2: {0,m}), with n and m
        // up to 3 (and a maximum of 0: the atom matches only the empty text).
        int n = c.take(4), m = n + c.take(3);
        std::u16string ours, ref;
        bool empty = false;
        auto num = [](int v) { return std::u16string(1, static_cast<char16_t>(u'0' + v)); };
        switch (q) {
        case 0:
            ours = ref = u"*";
            empty = true;
            break;
        case 1: ours = ref = u"+"; break;
        case 2:
            ours = ref = u"?";
            empty = true;
            break;
        case 3:
            ours = ref = u"{" + num(n) + u"}";
            empty = n == 0;
            break;
        case 4:
            ours = ref = u"{" + num(n) + u",}";
            empty = n == 0;
            break;
        case 5:
            ours = ref = u"{" + num(n) + u"," + num(m) + u"}";
            empty = n == 0;
            break;
        case 6:
            ours = u"{," + num(m) + u"}";
            ref = u"{0," + num(m) + u"}";
            empty = true;
            break;
        case 7:
            ours = ref = u"{0}";
            empty = true;
            break;
        case 8:
            ours = ref = u"{0,0}";
            empty = true;
            break;
        default:
            ours = ref = u"{" + num(n) + u"," + num(n) + u"}";
            empty = n == 0;
            break;
        }
        bool never = q == 7 || q == 8 || (q == 3 && n == 0) || (q == 9 && n == 0) || (q == 6 && m == 0) ||
                     (q == 5 && m == 0);
        // An atom that can match the empty text is repeated only when it never
        // runs: the two engines end an empty iteration differently. So is an
        // assertion, which PCRE2 takes no quantifier on.
        if (a.empty && !never) return a;
        bool assertion =
            a.ours[0] == u'^' || a.ours[0] == u'$' ||
            (a.ours[0] == u'\\' && std::u16string(u"bBAzZ").find(a.ours[1]) != std::u16string::npos &&
             a.ours.size() == 2) ||
            a.ours.rfind(u"(?=", 0) == 0 || a.ours.rfind(u"(?!", 0) == 0 ||
            (a.ours.rfind(u"(?<", 0) == 0 && (a.ours[3] == u'=' || a.ours[3] == u'!'));
        if (assertion) return a;
        // Greedy, lazy or possessive.
        int mode = c.take(3);
        std::u16string suffix;
        if (mode == 1) suffix = u"?";
        if (mode == 2) suffix = u"+";
        // PCRE2 10.42 takes a group repeated zero times with \A in a branch
        // for an anchor of the whole pattern ("(?:b|\A){0}c" finds no "c" in
        // "zc" when searched from 0, finds it from 1): its text is written
        // as a group that cannot match, made optional, which matches the
        // empty text and leaves its groups unset as the zero repetition does.
        if (never) return {a.ours + ours + suffix, u"(?:(?!)" + a.ref + u")?", true};
        return {a.ours + ours + suffix, a.ref + ref + suffix, a.empty || empty};
    }

    PcrePat sequence(bool top) {
        PcrePat p;
        p.empty = true;
        int n = 1 + c.take(5);
        for (int k = 0; k < n; ++k) {
            if (top && depth == 0 && c.take(16) == 0) {
                p.ours += u"\\K";
                p.ref += u"\\K";
                continue;
            }
            PcrePat a = quantified();
            p.ours += a.ours;
            p.ref += a.ref;
            p.empty = p.empty && a.empty;
        }
        return p;
    }

    PcrePat alternation(bool top) {
        PcrePat p = sequence(top);
        int n = c.left() && c.take(4) == 0 ? 1 + c.take(2) : 0;
        for (int k = 0; k < n; ++k) {
            PcrePat b = sequence(top);
            p.ours += u"|" + b.ours;
            p.ref += u"|" + b.ref;
            p.empty = p.empty || b.empty;
        }
        return p;
    }
};

// The reference for a pattern's PCRE2 spelling: LF the only line break,
// multi-line, without the optimisations that miss matches in PCRE2 10.42:
// its start-of-match optimisations ("(?:b|^){0}a"; "-" in "x-" for
// "(?=-(?<n>a)?)(\\k<n>|b){0,3}?-") and its automatic possessification
// before an atomic group that can be empty ("a?(?>x?|y)[^0-9]" misses "a" in
// "a12"). Null when PCRE2 refuses it.
inline pcre2_code* pcre_reference_compile(const std::u16string& pattern) {
    int err = 0;
    PCRE2_SIZE off = 0;
    pcre2_compile_context* cc = pcre2_compile_context_create(nullptr);
    pcre2_set_newline(cc, PCRE2_NEWLINE_LF);
    pcre2_code* code =
        pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.c_str()), pattern.size(),
                      PCRE2_UTF | PCRE2_MULTILINE | PCRE2_ALT_CIRCUMFLEX | PCRE2_NO_AUTO_POSSESS |
                          PCRE2_NO_START_OPTIMIZE | PCRE2_NO_DOTSTAR_ANCHOR,
                      &err, &off, cc);
    pcre2_compile_context_free(cc);
    return code;
}
