// The scan of NUL-terminated cell texts for a literal the regex engine
// would find, set up once and used for many cells: the model's find and its
// filter share it.
#pragma once

#include <algorithm>
#include <cstdint>

#include "base/utf16.h"
#include "regex/literal_scan.h"
#include "regex/regex.h"

namespace gridscan {

// The case fold of the literal search: A-Z and full-width A-Z to lower case.
inline char16_t FoldUnit(char16_t u) {
    if ((u >= 'A' && u <= 'Z') || (u >= 0xFF21 && u <= 0xFF3A)) return static_cast<char16_t>(u + 32);
    return u;
}

// How often a unit stands in the cells searched (table data: ASCII words and
// numbers, Japanese text): the higher, the more often a scan for it stops.
inline int Commonness(char16_t u) {
    static const char kLetters[] = "etaoinsrhldcumfpgwybvkxjqz"; // most frequent first
    if (u == ' ') return 100;
    if (u >= 'a' && u <= 'z') return 70 - static_cast<int>(std::find(kLetters, kLetters + 26, u) - kLetters);
    if (u >= 'A' && u <= 'Z')
        return 50 - static_cast<int>(std::find(kLetters, kLetters + 26, u + 32) - kLetters) / 2;
    if (u >= '0' && u <= '9') return 60;
    if (u == '-' || u == '.' || u == ',' || u == '/' || u == ':' || u == '_') return 45;
    if (u < 128) return 20;
    if (u >= 0x3040 && u <= 0x30FF) return 40; // kana
    if (u >= 0x3000 && u <= 0x303F) return 35; // CJK punctuation
    if (u >= 0xD800 && u <= 0xDBFF) return 30; // high surrogates: few distinct ones
    return 15;
}

// A literal looked for in NUL-terminated cell texts, with what a search
// compiled by regex_compile_literal (without the width fold) finds: the
// units compared as they are or case-folded, and no occurrence that starts
// on the low half of a surrogate pair or ends inside one.
class LiteralScan {
public:
    // Takes the literal when regex is it, compiled as above (a literal
    // strategy of the same length that matches the literal whole); false
    // leaves the regex to do the search.
    bool Prepare(Regex* regex, const char16_t* literal) {
        if (!regex || !literal || regex->strategy != REGEX_STRATEGY_LITERAL || regex->root) return false;
        int64_t m = 0;
        while (literal[m]) ++m;
        if (m != regex->literal_length || m > kMaxLength) return false;
        if (regex_test_str(regex, literal) != 1 || regex->match_start.column != 0 ||
            regex->match_end.column != m)
            return false;
        // Whether the regex folds case: it matches the literal with the case
        // of each letter turned (a literal without letters compares alike
        // either way).
        char16_t* turned = m_pattern;
        bool letters = false;
        for (int64_t j = 0; j < m; ++j) {
            char16_t u = literal[j], f = FoldUnit(u);
            turned[j] = f != u ? f : Upper(u);
            letters = letters || turned[j] != u;
        }
        turned[m] = 0;
        m_fold = letters && regex_test_str(regex, turned) == 1;
        m_length = m;
        for (int64_t j = 0; j < m; ++j) m_pattern[j] = m_fold ? FoldUnit(literal[j]) : literal[j];
        // The adjacent pair the vector scan looks for: the least common (the
        // first on a tie); a one-unit literal has only its unit.
        m_pairOffset = 0;
        for (int64_t j = 1; j + 1 < m; ++j)
            if (Commonness(m_pattern[j]) + Commonness(m_pattern[j + 1]) <
                Commonness(m_pattern[m_pairOffset]) + Commonness(m_pattern[m_pairOffset + 1]))
                m_pairOffset = j;
        for (int k = 0; k < 2; ++k) {
            char16_t u = m_pairOffset + k < m ? m_pattern[m_pairOffset + k] : 0;
            m_pair[k] = u;
            m_pairOther[k] = m_fold ? Upper(u) : u;
        }
#if defined(__SSE2__)
        m_scanner.Prepare(m_pair, m_pairOther, m_pairOffset);
#endif
        return true;
    }

    bool Folds() const {
        return m_fold;
    }
    bool Pair() const {
        return m_length > 1;
    }

    // Whether text holds the literal.
    template <bool Fold, bool Pair> bool Holds(const char16_t* text) const {
        if (m_length == 0) return true;
#if defined(__SSE2__)
        if ((reinterpret_cast<uintptr_t>(text) & 1) == 0) return HoldsVector<Fold, Pair>(text);
#endif
        for (const char16_t* q = text; *q; ++q)
            if (EqualAt<Fold>(q) && !SplitsPair(text, q)) return true;
        return false;
    }

private:
    static constexpr int64_t kMaxLength = 256; // longer literals go to the regex

    static char16_t Upper(char16_t u) {
        bool lower = (u >= 'a' && u <= 'z') || (u >= 0xFF41 && u <= 0xFF5A);
        return lower ? static_cast<char16_t>(u - 32) : u;
    }

    // The comparison stops at the terminator, which no unit of the literal
    // equals.
    template <bool Fold> bool EqualAt(const char16_t* q) const {
        for (int64_t j = 0; j < m_length; ++j)
            if ((Fold ? FoldUnit(q[j]) : q[j]) != m_pattern[j]) return false;
        return true;
    }

    // An occurrence at q (which EqualAt accepted, so q[m] is in the text or
    // its terminator) that starts on the low half of a pair or ends inside one.
    bool SplitsPair(const char16_t* text, const char16_t* q) const {
        if (q > text && utf16_is_low_surrogate(q[0]) && utf16_is_high_surrogate(q[-1])) return true;
        return utf16_is_high_surrogate(q[m_length - 1]) && utf16_is_low_surrogate(q[m_length]);
    }

#if defined(__SSE2__)
    // One pass for the terminator and the pair together (see LiteralPairScan,
    // whose exemption from the address sanitizer this carries as it inlines
    // the scan).
    template <bool Fold, bool Pair>
    __attribute__((no_sanitize("address"))) bool HoldsVector(const char16_t* text) const {
        return LiteralPairScan<Fold, Pair>(m_scanner, text, [&](const char16_t* q) {
                   return EqualAt<Fold>(q) && !SplitsPair(text, q);
               }) != nullptr;
    }
#endif

#if defined(__SSE2__)
    LiteralPairScanner m_scanner; // m_pair and m_pairOther broadcast for the scan
#endif
    char16_t m_pattern[kMaxLength + 1];
    int64_t m_length = 0;
    int64_t m_pairOffset = 0;
    char16_t m_pair[2] = {};
    char16_t m_pairOther[2] = {};
    bool m_fold = false;
};

} // namespace gridscan
