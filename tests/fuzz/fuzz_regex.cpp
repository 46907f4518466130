// Regular expressions against PCRE2 (16-bit). An input is one of two kinds,
// by its first byte:
//  - bit 7 clear: the bytes choose a pattern from a grammar of constructs both
//    engines read alike (tests/regex/pcre_grammar.h, written in each one's
//    syntax), and a subject from an alphabet of ASCII, kana, full-width
//    letters and surrogate pairs. The search from every position of the
//    subject, as a plain string and as lines, must give PCRE2's answer: the
//    match, its span and every group's span. Compiled with and without the
//    tree passes, each compared with PCRE2 on its own.
//    Bits 0 ignore case, 1-6 the subject's length: its characters are the
//    input's last bytes, the pattern's choices the bytes between.
//  - bit 7 set: any text compiles or is refused; a search ends within its
//    budget with a span on whole characters inside the subject; a pattern of
//    letters alone finds what a plain text search finds. The second byte holds
//    the compile flags and the start column, then the pattern and subject as
//    UTF-16, split at the first NUL unit.
#include <algorithm>
#include <string>
#include <vector>

#include "base/utf16.h"
#include "fuzz.h"
#include "regex/regex.h"
#include "regex/regex_internal.h"
#include "tests/regex/pcre_grammar.h"
#include "win32/wstring.h"

namespace {

const char16_t kLineBreak[2] = {u'\n', 0};
const char16_t kNothing[1] = {0};

// Lines whose breaks read as LF of their own, as the editor's buffer presents them.
struct Lines {
    std::vector<std::u16string> lines;
    explicit Lines(const std::u16string& subject) {
        lines.emplace_back();
        for (char16_t c : subject) {
            if (c == u'\n')
                lines.emplace_back();
            else
                lines.back() += c;
        }
    }
    int64_t len(int64_t l) const { return static_cast<int64_t>(lines[static_cast<size_t>(l)].size()); }
    bool last(int64_t l) const { return l + 1 == static_cast<int64_t>(lines.size()); }
    const std::u16string& at(int64_t l) const { return lines[static_cast<size_t>(l)]; }
    // The column of the plain subject at a position.
    int64_t offset(const RegexPos& p) const {
        int64_t n = 0;
        for (int64_t l = 0; l < p.line; ++l) n += len(l) + 1;
        return n + p.column;
    }
};

Lines* L(void* c) {
    return static_cast<Lines*>(c);
}
const char16_t* char_at(void* c, const RegexPos* p) {
    Lines* s = L(c);
    if (p->line < 0 || p->line >= static_cast<int64_t>(s->lines.size())) return kNothing;
    if (p->column < s->len(p->line) || s->last(p->line)) return s->at(p->line).c_str() + p->column;
    return kLineBreak;
}
const char16_t* line_text(void* c, int64_t line, int64_t* length) {
    Lines* s = L(c);
    if (line < 0 || line >= static_cast<int64_t>(s->lines.size())) return nullptr;
    *length = s->len(line);
    if (s->at(line).empty() && !s->last(line)) return kLineBreak;
    return s->at(line).c_str();
}
const char16_t* next_char(void* c, RegexPos* p) {
    Lines* s = L(c);
    const char16_t* t = s->at(p->line).c_str();
    if (p->column < s->len(p->line)) {
        int u;
        utf16_decode(t + p->column, &u);
        p->column += u;
    } else if (!s->last(p->line)) {
        p->line++;
        p->column = 0;
    }
    return char_at(c, p);
}
const char16_t* prev_char(void* c, RegexPos* p) {
    Lines* s = L(c);
    if (p->column > 0) {
        const char16_t* t = s->at(p->line).c_str();
        p->column -= (p->column >= 2 && utf16_is_low_surrogate(t[p->column - 1]) &&
                      utf16_is_high_surrogate(t[p->column - 2]))
                         ? 2
                         : 1;
    } else if (p->line > 0) {
        p->line--;
        p->column = s->len(p->line);
    } else {
        return kNothing;
    }
    return char_at(c, p);
}
const char16_t* next_line(void* c, RegexPos* p) {
    Lines* s = L(c);
    if (s->last(p->line)) return nullptr;
    p->line++;
    p->column = 0;
    return char_at(c, p);
}
int64_t distance(void* c, const RegexPos* a, const RegexPos* b) {
    Lines* s = L(c);
    if (a->line == b->line) return b->column - a->column;
    int64_t n = s->len(a->line) - a->column + 1;
    for (int64_t l = a->line + 1; l < b->line; ++l) n += s->len(l) + 1;
    return n + b->column;
}
int at_line_start(void*, const RegexPos* p) {
    return p->column == 0;
}

RegexPositionOps lines_ops(Lines* lines) {
    RegexPositionOps ops{};
    ops.context = lines;
    ops.char_at = char_at;
    ops.line_text = line_text;
    ops.next_char = next_char;
    ops.prev_char = prev_char;
    ops.next_line = next_line;
    ops.distance = distance;
    ops.at_line_start = at_line_start;
    return ops;
}

// A boundary between whole characters: not inside a surrogate pair.
bool whole_boundary(const std::u16string& t, int64_t i) {
    if (i < 0 || i > static_cast<int64_t>(t.size())) return false;
    if (i == 0 || i == static_cast<int64_t>(t.size())) return true;
    char16_t a = t[static_cast<size_t>(i - 1)], b = t[static_cast<size_t>(i)];
    return !(utf16_is_high_surrogate(a) && utf16_is_low_surrogate(b));
}

// ---------------------------------------------------------------------------
// A generated pattern against PCRE2.

// The subject's alphabet: ASCII, kana, full-width letters, surrogate pairs
// and the line and space controls.
const char16_t* const kSubjectChars[] = {u"a",  u"b",  u"c",  u"x",  u"A",  u"B",  u"Ａ", u"ａ",
                                         u"あ", u"ア", u"ｱ",  u"漢", u"１", u"😀",  u"𠀋", u"1",
                                         u"2",  u" ",  u"\t", u"\n", u"\n", u"-",  u"_",  u".",
                                         u"*",  u"(",  u"$",  u"\\", u"\r", u"\f", u"{",  u"|"};

struct Reference {
    pcre2_code* code = nullptr;
    pcre2_match_data* md = nullptr;
    pcre2_match_context* mc = nullptr;
    explicit Reference(const std::u16string& p) : code(pcre_reference_compile(p)) {
        if (!code) return;
        md = pcre2_match_data_create_from_pattern(code, nullptr);
        mc = pcre2_match_context_create(nullptr);
        pcre2_set_match_limit(mc, 200000);
    }
    ~Reference() {
        pcre2_match_context_free(mc);
        pcre2_match_data_free(md);
        pcre2_code_free(code);
    }
    // 1 a match, 0 none, -1 too complex.
    int match(const std::u16string& s, size_t from) {
        int r = pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(s.c_str()), s.size(), from, 0, md, mc);
        if (r == PCRE2_ERROR_NOMATCH) return 0;
        if (r == PCRE2_ERROR_MATCHLIMIT || r == PCRE2_ERROR_DEPTHLIMIT || r == PCRE2_ERROR_HEAPLIMIT)
            return -1;
        fuzz_check(r > 0, "the reference failed to run");
        return 1;
    }
    // Group g's span (g 0: the match), or {-1, -1} when unset.
    std::pair<int64_t, int64_t> span(int g) const {
        const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(md);
        if (static_cast<uint32_t>(g) >= pcre2_get_ovector_count(md) || ov[2 * g] == PCRE2_UNSET)
            return {-1, -1};
        return {static_cast<int64_t>(ov[2 * g]), static_cast<int64_t>(ov[2 * g + 1] - ov[2 * g])};
    }
};

// The case under test, printed when a check fails.
std::string g_case;

std::string narrow(const std::u16string& t) {
    std::string out;
    for (size_t i = 0; i < t.size(); ++i) {
        uint32_t c = t[i];
        if (utf16_is_high_surrogate(t[i]) && i + 1 < t.size() && utf16_is_low_surrogate(t[i + 1]))
            c = 0x10000 + ((c - 0xD800) << 10) + (t[++i] - 0xDC00);
        if (c == u'\n') {
            out += "\\n";
        } else if (c == u'\r') {
            out += "\\r";
        } else {
            Utf8AppendCodePoint(out, c);
        }
    }
    return out;
}

void check(bool ok, const char* what) {
    if (!ok) std::fprintf(stderr, "%s\n", g_case.c_str());
    fuzz_check(ok, what);
}

// Every group's span after a match of ours, as columns of the plain subject.
void compare_groups(const Regex* re, const Reference& ref, const Lines* lines, const char* what) {
    for (int g = 0; g < re->group_count; ++g) {
        const RegexGroup& gr = re->groups[g];
        std::pair<int64_t, int64_t> want = ref.span(g + 1);
        if (gr.length < 0) {
            check(want.first < 0, what);
            continue;
        }
        int64_t start = lines ? lines->offset(gr.start) : gr.start.column;
        check(want.first == start && want.second == gr.length, what);
    }
}

void differential(const uint8_t* data, size_t size) {
    const int flags = data[0] & REGEX_IGNORE_CASE;
    size_t subject_bytes = std::min<size_t>((data[0] >> 1) & 63, size - 1);
    PcreByteChoices choices{data + 1, size - 1 - subject_bytes};
    PcreGrammar<PcreByteChoices> grammar(choices);
    PcrePat pattern = grammar.alternation(true);
    std::u16string subject;
    for (size_t i = size - subject_bytes; i < size; ++i) {
        subject += kSubjectChars[data[i] % (sizeof(kSubjectChars) / sizeof(kSubjectChars[0]))];
        // A CR LF pair is one character here and two there: kept apart.
        if (subject.size() >= 2 && subject.back() == u'\n' && subject[subject.size() - 2] == u'\r')
            subject[subject.size() - 2] = u' ';
    }
    std::u16string ref_text = (flags ? u"(?i)" : u"") + pattern.ref;
    g_case = "pattern " + narrow(pattern.ours) + "  PCRE2 " + narrow(ref_text) + "  subject \"" +
             narrow(subject) + "\"";
    Reference ref(ref_text);
    check(ref.code != nullptr, "PCRE2 refuses a generated pattern");

    Lines lines(subject);
    RegexPositionOps ops = lines_ops(&lines);
    for (int passes : {0, static_cast<int>(REGEX_NO_OPTIMIZE)}) {
        Regex* re = regex_compile(pattern.ours.c_str(), flags | passes);
        check(re != nullptr, "a pattern PCRE2 reads is refused");
        for (size_t from = 0; from <= subject.size(); ++from) {
            if (!whole_boundary(subject, static_cast<int64_t>(from))) continue;
            int start = -1, length = -1;
            int r = regex_search_str(re, subject.c_str(), static_cast<int>(from), &start, &length);
            check(r == 0 || r == 1 || r == -2, "search result");
            if (r == -2) continue;
            int want = ref.match(subject, from);
            if (want < 0) continue;
            check(r == want, r ? "a match where PCRE2 finds none" : "no match where PCRE2 finds one");
            if (r != 1) continue;
            std::pair<int64_t, int64_t> span = ref.span(0);
            check(span.first == start && span.second == length, "the match's span differs from PCRE2's");
            compare_groups(re, ref, nullptr, "a group's span differs from PCRE2's");
        }
        // The first match over lines.
        RegexPos start{0, 0}, end{0, 0};
        int r = regex_search(re, &ops, &start, &end, RegexPos{-1, 0});
        check(r == 0 || r == 1 || r == -2, "lines search result");
        int want = r == -2 ? -1 : ref.match(subject, 0);
        if (want >= 0) {
            check(r == want, "over lines, the match differs from PCRE2's");
            if (r == 1) {
                std::pair<int64_t, int64_t> span = ref.span(0);
                check(span.first == lines.offset(start) &&
                          span.second == lines.offset(end) - lines.offset(start),
                      "over lines, the match's span differs from PCRE2's");
                compare_groups(re, ref, &lines, "over lines, a group's span differs from PCRE2's");
            }
        }
        regex_destroy(re);
    }
}

// ---------------------------------------------------------------------------
// Any text as a pattern.

bool letters_only(const std::u16string& p) {
    if (p.empty()) return false;
    for (char16_t c : p)
        if (!((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u' ' ||
              (c >= 0x3040 && c <= 0x9FFF)))
            return false;
    return true;
}

void any_text(const uint8_t* data, size_t size) {
    if (size < 2) return;
    const int flags = data[1] & (REGEX_IGNORE_CASE | REGEX_IGNORE_WIDTH);
    std::u16string units;
    for (size_t i = 2; i + 1 < size; i += 2) units += static_cast<char16_t>(data[i] | data[i + 1] << 8);
    size_t cut = units.find(u'\0');
    std::u16string pattern = units.substr(0, cut);
    std::u16string subject = cut == std::u16string::npos ? u"" : units.substr(cut + 1);
    for (char16_t& c : subject)
        if (c == 0) c = u'\n';
    if (pattern.size() > 256 || subject.size() > 128) return;

    Regex* re = regex_compile(pattern.c_str(), flags);
    if (!re) return;
    int from = subject.empty() ? 0 : data[1] >> 2;
    if (from > static_cast<int>(subject.size())) from = 0;
    // Searches start on a whole character, and not between CR and LF.
    while (!whole_boundary(subject, from) || (from > 0 && subject[static_cast<size_t>(from - 1)] == u'\r' &&
                                              subject[static_cast<size_t>(from)] == u'\n'))
        from++;
    int start = -1, length = -1;
    int r = regex_search_str(re, subject.c_str(), from, &start, &length);
    fuzz_check(r == 0 || r == 1 || r == -2, "string search result");
    if (r == 1) {
        fuzz_check(start >= from && length >= 0 && start + length <= static_cast<int>(subject.size()),
                   "string match outside the subject");
        fuzz_check(whole_boundary(subject, start) && whole_boundary(subject, start + length),
                   "string match boundary inside a character");
    }
    if (flags == 0 && letters_only(pattern) && r != -2) {
        size_t at = subject.find(pattern, static_cast<size_t>(from));
        fuzz_check((r == 1) == (at != std::u16string::npos), "a text of letters is found where it is not");
        if (r == 1) fuzz_check(start == static_cast<int>(at), "a text of letters is found elsewhere");
    }

    Lines lines(subject);
    RegexPositionOps ops = lines_ops(&lines);
    RegexPos s{0, 0}, e{0, 0};
    r = regex_search(re, &ops, &s, &e, RegexPos{-1, 0});
    fuzz_check(r == 0 || r == 1 || r == -2, "lines search result");
    if (r == 1) {
        for (const RegexPos* p : {&s, &e}) {
            fuzz_check(p->line >= 0 && p->line < static_cast<int64_t>(lines.lines.size()),
                       "lines match line");
            fuzz_check(p->column >= 0 && p->column <= lines.len(p->line), "lines match column");
            fuzz_check(whole_boundary(lines.at(p->line), p->column),
                       "lines match boundary inside a character");
        }
        fuzz_check(s.line < e.line || (s.line == e.line && s.column <= e.column),
                   "lines match ends before it starts");
    }
    regex_destroy(re);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    // A budget of steps a search (the engine's own is 10,000,000, some
    // seconds of an instrumented build): every call must end within it,
    // whatever the pattern, in time proportional to it. Any text gets a
    // smaller one: most long texts are patterns that backtrack until it ends.
    if (data[0] & 0x80) {
        regex_backtrack_budget = 20000;
        any_text(data, size);
    } else {
        regex_backtrack_budget = 200000;
        differential(data, size);
    }
    return 0;
}

std::string fuzz_generate(std::mt19937_64& rng) {
    std::string s;
    if (rng() % 4 == 0) {
        // Any text: pieces of the syntax, a NUL, a subject.
        static const char16_t* const pieces[] = {
            u"a",   u"b",    u"あ",    u"ア",   u"ｱ",          u"Ａ",     u".",      u"*",       u"+",
            u"?",   u"*?",   u"+?",    u"|",    u"(",          u")",      u"(?:",    u"[",       u"]",
            u"[^",  u"-",    u"^",     u"$",    u"\\b",        u"\\B",    u"\\w",    u"\\s",     u"\\d",
            u"\\K", u"{2}",  u"{1,3}", u"{0,}", u"\\1",        u"(?i)",   u"(?s)",   u"\\=A",    u"\\=z",
            u"\\n", u"\\r",  u"\r\n",  u"\n",   u"\U0001F600", u"\xD800", u"\xDC00", u"\\x{41}", u"(?=",
            u"(?!", u"(?<=", u"(?<!",  u"\\",   u"{0}+",       u"(?>",    u"(?1)"};
        std::u16string text;
        size_t n = 1 + rng() % 14;
        for (size_t i = 0; i < n; i++) text += pieces[rng() % (sizeof(pieces) / sizeof(pieces[0]))];
        text += u'\0';
        size_t m = rng() % 30;
        for (size_t i = 0; i < m; i++) text += pieces[rng() % 6];
        s += static_cast<char>(0x80);
        s += static_cast<char>(rng() % 256);
        s += fuzz_bytes16(text);
        return s;
    }
    // Choices of the grammar.
    size_t n = 2 + rng() % 160;
    for (size_t i = 0; i < n; i++) s += static_cast<char>(rng() % 256);
    s[0] = static_cast<char>(s[0] & 0x7F);
    return s;
}
const uint64_t fuzz_default_count = 1500;
