// Differential test against PCRE2 (16-bit) over generated patterns of the
// common subset (pcre_grammar.h, shared with the regex fuzz target), each
// written in both engines' syntax. The seed and the count can be raised by
// hand: REGEX_DIFF_SEED, REGEX_DIFF_COUNT.
#include "pcre_grammar.h"
#include "regex_test_util.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>

namespace {

// Patterns of the shared grammar with calls of closed groups, from a seeded
// generator, and subjects over an alphabet without CR (the CR LF test below
// makes its own).
struct Gen {
    std::mt19937 rng;
    PcreRandomChoices choices{rng};

    explicit Gen(uint32_t seed) : rng(seed) {}
    int pick(int n) { return choices.take(n); }

    PcrePat pattern() {
        PcreGrammar<PcreRandomChoices> grammar(choices);
        grammar.calls = true;
        return grammar.alternation(true);
    }
    std::u16string subject() {
        static const char16_t* chars[] = {u"a",  u"b",  u"c",  u"x",  u"y", u"A", u"B", u"Ａ",
                                          u"ａ", u"あ", u"い", u"漢", u"😀", u"1", u"2", u" ",
                                          u"-",  u"\n", u"_",  u"\t", u".", u"*"};
        std::u16string s;
        int n = pick(14);
        for (int k = 0; k < n; ++k) s += chars[pick(22)];
        return s;
    }
};

uint32_t env_or(const char* name, uint32_t dflt) {
    const char* v = getenv(name);
    return v ? static_cast<uint32_t>(strtoul(v, nullptr, 10)) : dflt;
}

struct Pcre {
    pcre2_code* code = nullptr;
    pcre2_match_data* md = nullptr;
    explicit Pcre(const std::u16string& p) : code(pcre_reference_compile(p)) {
        if (code) md = pcre2_match_data_create_from_pattern(code, nullptr);
    }
    ~Pcre() {
        pcre2_match_data_free(md);
        pcre2_code_free(code);
    }
};

} // namespace

TEST(RegexDifferential, AgainstPcre2) {
    uint32_t seed = env_or("REGEX_DIFF_SEED", 20240611);
    uint32_t count = env_or("REGEX_DIFF_COUNT", 1500);
    Gen g(seed);
    int compared = 0, matched = 0;
    for (uint32_t round = 0; round < count; ++round) {
        PcrePat p = g.pattern();
        int flags = g.pick(4) == 0 ? REGEX_IGNORE_CASE : 0;
        std::u16string pp = flags ? u"(?i)" + p.ref : p.ref;
        Pcre pc(pp);
        ASSERT_NE(pc.code, nullptr) << "PCRE2 refused " << narrow(pp);
        RegexHolder ours(p.ours.c_str(), flags);
        ASSERT_TRUE(ours) << "refused " << narrow(p.ours);
        for (int s = 0; s < 4; ++s) {
            std::u16string subj = g.subject();
            for (size_t off = 0; off <= subj.size(); ++off) {
                if (off > 0 && utf16_is_low_surrogate(subj[off])) continue;
                int st = -1, len = -1;
                int r = regex_search_str(ours.get(), subj.c_str(), static_cast<int>(off), &st, &len);
                ASSERT_NE(r, -2) << narrow(p.ours);
                int pr = pcre2_match(pc.code, reinterpret_cast<PCRE2_SPTR>(subj.c_str()), subj.size(), off, 0,
                                     pc.md, nullptr);
                ASSERT_TRUE(pr > 0 || pr == PCRE2_ERROR_NOMATCH) << pr << " " << narrow(pp);
                std::string where = "pattern " + narrow(p.ours) + " / " + narrow(pp) + " subject \"" +
                                    narrow(subj) + "\" from " + std::to_string(off);
                ASSERT_EQ(r == 1, pr > 0) << where;
                ++compared;
                if (r != 1) continue;
                ++matched;
                PCRE2_SIZE* ov = pcre2_get_ovector_pointer(pc.md);
                ASSERT_EQ(st, static_cast<int>(ov[0])) << where;
                ASSERT_EQ(len, static_cast<int>(ov[1] - ov[0])) << where;
                uint32_t pairs = pcre2_get_ovector_count(pc.md);
                for (int k = 0; k < ours.get()->group_count; ++k) {
                    const RegexGroup& gr = ours.get()->groups[k];
                    bool unset = static_cast<uint32_t>(k + 1) >= pairs || ov[2 * (k + 1)] == PCRE2_UNSET ||
                                 static_cast<int>(k + 1) >= pr;
                    ASSERT_EQ(gr.length < 0, unset) << where << " group " << k + 1;
                    if (unset) continue;
                    ASSERT_EQ(gr.start.column, static_cast<int64_t>(ov[2 * (k + 1)]))
                        << where << " group " << k + 1;
                    ASSERT_EQ(gr.length, static_cast<int64_t>(ov[2 * (k + 1) + 1] - ov[2 * (k + 1)]))
                        << where << " group " << k + 1;
                }
            }
            // replace-all against pcre2_substitute for patterns that cannot match empty
            if (p.empty) continue;
            std::u16string repl = ours.get()->group_count ? u"<$1>" : u"-";
            char16_t buf[1024];
            char16_t* mine =
                regex_replace_str(ours.get(), subj.c_str(), repl.c_str(), 1, buf, 1024, nullptr, nullptr);
            ASSERT_NE(mine, nullptr);
            std::u16string got(mine);
            if (mine != buf && mine != subj.c_str()) free(mine);
            PCRE2_UCHAR16 out[4096];
            PCRE2_SIZE outlen = 4096;
            int sr = pcre2_substitute(pc.code, reinterpret_cast<PCRE2_SPTR>(subj.c_str()), subj.size(), 0,
                                      PCRE2_SUBSTITUTE_GLOBAL | PCRE2_SUBSTITUTE_UNSET_EMPTY, pc.md, nullptr,
                                      reinterpret_cast<PCRE2_SPTR>(repl.c_str()), repl.size(), out, &outlen);
            ASSERT_GE(sr, 0) << narrow(pp);
            ASSERT_EQ(narrow(got), narrow(std::u16string(reinterpret_cast<char16_t*>(out), outlen)))
                << "replace " << narrow(p.ours) << " in \"" << narrow(subj) << "\"";
        }
    }
    EXPECT_GT(compared, 1000);
    EXPECT_GT(matched, 100);
}

namespace {

// Where a position of a LF subject lies in its CR LF twin: before the CR
// when it ends a span (or the span is empty), at the LF when it starts one.
struct Twin {
    std::u16string lf, crlf;
    std::vector<int> before; // LF subject position -> CR LF position, before the CR
    explicit Twin(const std::u16string& s) : lf(s) {
        for (char16_t c : s) {
            before.push_back(static_cast<int>(crlf.size()));
            if (c == u'\n') crlf += u'\r';
            crlf += c;
        }
        before.push_back(static_cast<int>(crlf.size()));
    }
    int start_of(int pos, int length) const { return before[pos] + (length > 0 && lf[pos] == u'\n' ? 1 : 0); }
};

struct Span {
    int start, length;
    bool operator==(const Span& o) const { return start == o.start && length == o.length; }
};

// Every match of a find-all (after an empty match the search moves on by
// one character, a CR LF as one), each followed by its groups.
std::vector<Span> find_all(Regex* re, const std::u16string& s) {
    std::vector<Span> out;
    int from = 0;
    while (from <= static_cast<int>(s.size())) {
        int st = -1, len = -1;
        int r = regex_search_str(re, s.c_str(), from, &st, &len);
        if (r != 1) {
            if (r != 0) out.push_back({r, -1});
            break;
        }
        out.push_back({st, len});
        for (int k = 0; k < re->group_count; ++k) {
            const RegexGroup& g = re->groups[k];
            out.push_back({g.length < 0 ? -1 : static_cast<int>(g.start.column), static_cast<int>(g.length)});
        }
        if (len > 0) {
            from = st + len;
        } else {
            from = st + 1;
            if (s[st] == u'\r' && s[st + 1] == u'\n') ++from;
            if (st < static_cast<int>(s.size()) && utf16_is_high_surrogate(s[st]) &&
                utf16_is_low_surrogate(s[st + 1]))
                ++from;
        }
    }
    return out;
}

} // namespace

// A subject whose line breaks are CR LF gives the answers of its twin with
// LF line breaks: the same matches and captures at the corresponding
// positions (a span that starts with a line break starts at its LF).
TEST(RegexDifferential, CrLfSubjectsAnswerLikeTheirLfTwins) {
    uint32_t seed = env_or("REGEX_DIFF_SEED", 20240611) + 1;
    uint32_t count = env_or("REGEX_DIFF_COUNT", 1500);
    Gen g(seed);
    int compared = 0;
    for (uint32_t round = 0; round < count; ++round) {
        PcrePat p = g.pattern();
        int flags = g.pick(4) == 0 ? REGEX_IGNORE_CASE : 0;
        RegexHolder ours(p.ours.c_str(), flags);
        ASSERT_TRUE(ours) << "refused " << narrow(p.ours);
        for (int s = 0; s < 4; ++s) {
            std::u16string subj = g.subject();
            if (g.pick(2)) subj = u"\n" + subj;
            Twin t(subj);
            std::vector<Span> want = find_all(ours.get(), t.lf);
            std::vector<Span> got = find_all(ours.get(), t.crlf);
            std::string where = "pattern " + narrow(p.ours) + " subject \"" + narrow(subj) + "\"";
            ASSERT_EQ(got.size(), want.size()) << where;
            for (size_t k = 0; k < want.size(); ++k) {
                Span w = want[k];
                if (w.start >= 0) {
                    int end = t.before[w.start + w.length];
                    w.start = t.start_of(w.start, w.length);
                    w.length = end - w.start;
                }
                ASSERT_EQ(got[k].start, w.start) << where << " item " << k;
                ASSERT_EQ(got[k].length, w.length) << where << " item " << k;
            }
            ++compared;
        }
    }
    EXPECT_GT(compared, 1000);
}
