// The literal search (a vector scan for two rare units of the literal, and
// the skip table, a shift on the unit after the window), literal patterns,
// replacement templates and replace-all over a plain string.
#include "regex/regex_internal.h"
#include "regex/literal_scan.h"

#include <cstdlib>
#include <cstring>
#include <string>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Lower-cases only ASCII A-Z and full-width A-Z (U+FF21-U+FF3A) by adding 32, which lands on the
// lower-case letter in either range (for example 'Q' 0x51 becomes 'q' 0x71). Every other unit
// comes back unchanged.
inline char16_t fold_unit(char16_t u) {
    if ((u >= 'A' && u <= 'Z') || (u >= 0xFF21 && u <= 0xFF3A)) return static_cast<char16_t>(u + 32);
    return u;
}

// Rejects an occurrence at q that starts on the low half of a pair or ends
// inside one (only units within the searched range are read).
inline bool splits_pair(const char16_t* t, const char16_t* q, int64_t m, int64_t remaining) {
    // The window begins on the low half of a pair whose high half is the unit just before it. This
    // is checked only when a unit exists before q in the text.
    if (q > t && utf16_is_low_surrogate(q[0]) && utf16_is_high_surrogate(q[-1])) return true;
    // remaining counts the units from q to the end of the text. When it exceeds m, a unit follows
    // the window, and a high half last in the window followed by a low half means the window cuts
    // a pair.
    if (m > 0 && remaining > m && utf16_is_high_surrogate(q[m - 1]) && utf16_is_low_surrogate(q[m]))
        return true;
    return false;
}

// Only the text side is folded: literal_searcher_create already stores the pattern folded when
// ignoring case.
template <bool Fold> inline bool equal_at(const LiteralSearcher* s, const char16_t* q) {
    const int64_t m = s->length;
    const char16_t* pat = s->pattern;
    for (int64_t j = 0; j < m; ++j)
        if ((Fold ? fold_unit(q[j]) : q[j]) != pat[j]) return false;
    return true;
}

// The skip-table search over the windows from t + from on (t is the start of
// the searched text, for the check on pairs).
template <bool Fold>
inline const char16_t* search_window(const LiteralSearcher* s, const char16_t* t, int64_t n, int64_t from) {
    const int64_t m = s->length;
    const char16_t* pat = s->pattern;
    // Fewer than m units remain, so no window fits.
    if (n - from < m) return nullptr;
    const char16_t last = pat[m - 1];
    const char16_t* q = t + from;
    const char16_t* const stop = t + (n - m); // the last window
    const uint16_t* skip = s->skip;
    for (;;) {
        // The window's last unit is tested first as a cheap filter before the full comparison.
        char16_t u = q[m - 1];
        if ((Fold ? fold_unit(u) : u) == last && equal_at<Fold>(s, q) && !splits_pair(t, q, m, n - (q - t)))
            return q;
        if (q >= stop) return nullptr;
        // The unit just after the window chooses the shift. It exists because q is still before
        // stop. The index is masked, so units sharing low bits share one entry, which holds the
        // smallest shift written to it.
        q += skip[q[m] & (REGEX_SKIP_SIZE - 1)];
        // A shift can overshoot the last window. Windows past it would read beyond the n units.
        if (q > stop) return nullptr;
    }
}

#if defined(__SSE2__)
// Looks at 8 windows at a time: the two probe units of the pattern are
// compared with the text units at their offsets in each window, and only a
// window where both agree is compared in full. The loads stay within the n
// units given; the windows the vectors cannot cover go to the skip table.
template <bool Fold> const char16_t* search_vector(LiteralSearcher* s, const char16_t* t, int64_t n) {
    const int64_t m = s->length;
    // An empty literal matches at the start of the text.
    if (m == 0) return t;
    if (n < m) return nullptr;
    // a[q] and b[q] are the text units at the two probe offsets of the window that starts at t +
    // q.
    const char16_t* a = t + s->probe_offset[0];
    const char16_t* b = t + s->probe_offset[1];
    const __m128i ua = _mm_set1_epi16(static_cast<short>(s->probe_unit[0]));
    const __m128i ub = _mm_set1_epi16(static_cast<short>(s->probe_unit[1]));
    const __m128i va = _mm_set1_epi16(static_cast<short>(s->probe_other[0]));
    const __m128i vb = _mm_set1_epi16(static_cast<short>(s->probe_other[1]));
    // Under folding, a lane agrees when it equals the probe unit or its upper-case form.
    auto is = [](__m128i x, __m128i u, __m128i v) {
        return _mm_or_si128(_mm_cmpeq_epi16(x, u), _mm_cmpeq_epi16(x, v));
    };
    int64_t q = 0;
    // 16 windows from q on lie wholly inside the text while q + m + 15 <= n
    for (; q + m + 15 <= n; q += 16) {
        __m128i a0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + q));
        __m128i b0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + q));
        __m128i a1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + q + 8));
        __m128i b1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + q + 8));
        __m128i e0, e1;
        if (Fold) {
            e0 = _mm_and_si128(is(a0, ua, va), is(b0, ub, vb));
            e1 = _mm_and_si128(is(a1, ua, va), is(b1, ub, vb));
        } else {
            e0 = _mm_and_si128(_mm_cmpeq_epi16(a0, ua), _mm_cmpeq_epi16(b0, ub));
            e1 = _mm_and_si128(_mm_cmpeq_epi16(a1, ua), _mm_cmpeq_epi16(b1, ub));
        }
        // Saturating packing keeps -1 lanes as 0xFF and 0 lanes as 0. Bit i of the mask therefore
        // stands for the window at q + i, covering 16 windows.
        uint32_t mask = static_cast<uint32_t>(_mm_movemask_epi8(_mm_packs_epi16(e0, e1)));
        while (mask) {
            // The lowest set bit is the earliest window, so matches are reported in text order.
            const char16_t* c = t + q + __builtin_ctz(mask);
            if (equal_at<Fold>(s, c) && !splits_pair(t, c, m, n - (c - t))) return c;
            mask &= mask - 1;
        }
    }
    // Fewer than m + 15 units remain from q on. Those last windows go to the skip-table search.
    return search_window<Fold>(s, t, n, q);
}

const char16_t* search_exact(LiteralSearcher* s, const char16_t* t, int64_t n) {
    return search_vector<false>(s, t, n);
}

const char16_t* search_folded(LiteralSearcher* s, const char16_t* t, int64_t n) {
    return search_vector<true>(s, t, n);
}
#else
const char16_t* search_exact(LiteralSearcher* s, const char16_t* t, int64_t n) {
    if (s->length == 0) return t;
    return search_window<false>(s, t, n, 0);
}

const char16_t* search_folded(LiteralSearcher* s, const char16_t* t, int64_t n) {
    if (s->length == 0) return t;
    return search_window<true>(s, t, n, 0);
}
#endif

// How common a unit is in the text searched here (Japanese prose, SQL,
// identifiers): the higher, the more often a probe on it would stop.
int unit_frequency(char16_t u) {
    static const char order[] = "etaoinsrhldcumfpgwybvkxjqz"; // most frequent first
    if (u == ' ') return 100;
    // Lower-case letters score 70 minus their rank: 'e' gives 70, 'z' gives 45.
    if (u >= 'a' && u <= 'z') return 70 - static_cast<int>(strchr(order, u) - order);
    // Upper-case letters score 50 minus half their rank: 'E' gives 50, 'Z' gives 50 - 12 = 38.
    if (u >= 'A' && u <= 'Z') return 50 - static_cast<int>(strchr(order, u + 32) - order) / 2;
    if (u >= '0' && u <= '9') return 35;
    if (u == '_' || u == ',' || u == '.' || u == '(' || u == ')' || u == '=' || u == '\'') return 38;
    if (u == '\t' || u == '\n' || u == '\r') return 30;
    // Any other ASCII unit scores 20. Units outside every listed range fall through to the rarest
    // score, 10.
    if (u < 128) return 20;
    if (u == 0x30FC || u == 0x3001 || u == 0x3002) return 50; // prolonged sound mark, comma, full stop
    if (u >= 0x3040 && u <= 0x309F) return 55;                // hiragana
    if (u >= 0x30A0 && u <= 0x30FF) return 40;                // katakana
    if (u >= 0x3000 && u <= 0x303F) return 35;                // other CJK punctuation
    if (u >= 0x4E00 && u <= 0x9FFF) return 15;                // kanji
    if (u >= 0xFF00 && u <= 0xFFEF) return 18;                // full-width and half-width forms
    if (u >= 0xD800 && u <= 0xDBFF) return 30;                // high surrogates: few distinct ones
    return 10;
}

// Chooses the two probe units: the least frequent unit, then the least
// frequent of the others (the farther one on a tie).
void choose_probes(LiteralSearcher* s, bool ignore_case) {
    // first is the lowest-scoring index. Because the comparison is strict, the earliest index wins
    // a tie.
    const int64_t m = s->length;
    int64_t first = 0, second = 0;
    for (int64_t j = 1; j < m; ++j)
        if (unit_frequency(s->pattern[j]) < unit_frequency(s->pattern[first])) first = j;
    int best = 1 << 30;
    for (int64_t j = 0; j < m; ++j) {
        if (j == first) continue;
        int f = unit_frequency(s->pattern[j]);
        int64_t far = j > first ? j - first : first - j;
        // This is the distance of the current second from first. It starts from index 0, which is
        // replaced at the first index scored below 1 << 30.
        int64_t best_far = second > first ? second - first : first - second;
        if (f < best || (f == best && far > best_far)) {
            best = f;
            second = j;
        }
    }
    // With fewer than two units, both probes are the same unit, so the vector test checks one unit
    // twice.
    if (m < 2) second = first;
    // When ignoring case the pattern holds lower-case letters, while the vector compares read the
    // text unfolded. The upper-case form is therefore kept as the alternative. Otherwise the
    // alternative is the unit itself.
    auto other = [&](char16_t u) {
        bool letter = (u >= 'a' && u <= 'z') || (u >= 0xFF41 && u <= 0xFF5A);
        return ignore_case && letter ? static_cast<char16_t>(u - 32) : u;
    };
    const int64_t pick[2] = {first, second};
    for (int k = 0; k < 2; ++k) {
        // An empty literal gets zero units at offset 0.
        char16_t u = m > 0 ? s->pattern[pick[k]] : 0;
        s->probe_offset[k] = static_cast<int32_t>(pick[k]);
        s->probe_unit[k] = u;
        s->probe_other[k] = other(u);
    }
    // the adjacent pair of the least frequent units together (the first on
    // a tie)
    int64_t pair = 0;
    // The scan keeps the earliest adjacent pair with the lowest summed score. With m below 2 it
    // stays at 0, and the missing second unit is stored as 0 below.
    for (int64_t j = 1; j + 1 < m; ++j)
        if (unit_frequency(s->pattern[j]) + unit_frequency(s->pattern[j + 1]) <
            unit_frequency(s->pattern[pair]) + unit_frequency(s->pattern[pair + 1]))
            pair = j;
    s->pair_offset = static_cast<int32_t>(pair);
    for (int k = 0; k < 2; ++k) {
        char16_t u = pair + k < m ? s->pattern[pair + k] : 0;
        s->pair_unit[k] = u;
        s->pair_other[k] = other(u);
    }
}

} // namespace

// Returns nullptr when either allocation fails. The literal is not kept: the searcher owns a copy,
// folded when ignore_case is set.
LiteralSearcher* literal_searcher_create(const char16_t* literal, int64_t m, int ignore_case) {
    auto* s = static_cast<LiteralSearcher*>(malloc(sizeof(LiteralSearcher)));
    if (!s) return nullptr;
    // One more unit is allocated for the terminator written after the copy.
    s->pattern = static_cast<char16_t*>(malloc((m + 1) * sizeof(char16_t)));
    if (!s->pattern) {
        free(s);
        return nullptr;
    }
    for (int64_t j = 0; j < m; ++j) s->pattern[j] = ignore_case ? fold_unit(literal[j]) : literal[j];
    s->pattern[m] = 0;
    s->length = m;
    // A literal holding a zero unit cannot be found by the terminated scans, which stop at the
    // first zero. literal_searcher_find uses the counted search for it instead.
    s->holds_zero = std::char_traits<char16_t>::find(s->pattern, static_cast<size_t>(m), 0) != nullptr;
    s->folded = nullptr;
    s->folded_capacity = 0;
    // literal_searcher_find compares this pointer with search_folded to choose whether the scan
    // folds.
    s->search = ignore_case ? search_folded : search_exact;
    choose_probes(s, ignore_case != 0);
    // A unit absent from the pattern lets the window jump past it, a shift of m + 1. The value is
    // clamped to 65535 to fit the table. For "abc", absent units shift 4, 'a' shifts 3, 'b' 2 and
    // 'c' 1.
    const int64_t absent = m > 0 ? m + 1 : 1;
    const uint16_t fill = static_cast<uint16_t>(absent > 65535 ? 65535 : absent);
    for (int k = 0; k < REGEX_SKIP_SIZE; ++k) s->skip[k] = fill;
    for (int64_t j = 0; j < m; ++j) {
        char16_t u = s->pattern[j];
        // A shift of m - j makes the unit after the window the window's unit j. For "abc", an 'a'
        // after the window shifts 3, so the next window starts at that 'a'.
        uint16_t shift = static_cast<uint16_t>(m - j > 65535 ? 65535 : m - j);
        s->skip[u & (REGEX_SKIP_SIZE - 1)] = shift;
        if (ignore_case) {
            // the upper-case units shift like their folded form
            if ((u >= 'a' && u <= 'z') || (u >= 0xFF41 && u <= 0xFF5A))
                s->skip[(u - 32) & (REGEX_SKIP_SIZE - 1)] = shift;
        }
    }
    return s;
}

void literal_searcher_destroy(LiteralSearcher* s) {
    // A null searcher is accepted and ignored.
    if (!s) return;
    free(s->pattern);
    free(s->folded);
    free(s);
}

const char16_t* literal_searcher_search(LiteralSearcher* s, const char16_t* text, int64_t count) {
    // Returns the first match within count units, or nullptr.
    return s->search(s, text, count);
}

namespace {

template <bool Fold> const char16_t* find_terminated_units(const LiteralSearcher* s, const char16_t* t) {
    const int64_t m = s->length;
    // Any mismatch ends the comparison, and the terminator equals no unit of a literal without
    // zeros. So no read passes the terminator. A remaining of m + 1 makes splits_pair check the
    // unit after the window, which is at worst the terminator.
    for (const char16_t* q = t; *q; ++q)
        if (equal_at<Fold>(s, q) && !splits_pair(t, q, m, m + 1)) return q;
    return nullptr;
}

#if defined(__SSE2__)
// One pass over a NUL-terminated text for the terminator and the probe pair
// together (see LiteralPairScan, whose exemption from the address sanitizer
// this carries as it inlines the scan).
template <bool Fold, bool Pair>
__attribute__((no_sanitize("address"))) const char16_t* find_terminated(const LiteralSearcher* s,
                                                                        const char16_t* t) {
    // LiteralPairScan needs a 2-byte aligned text. An odd address takes the unit-by-unit loop.
    if (reinterpret_cast<uintptr_t>(t) & 1) return find_terminated_units<Fold>(s, t);
    const int64_t m = s->length;
    LiteralPairScanner scanner;
    // The scanner uses the adjacent pair chosen by choose_probes, not the two probe units.
    scanner.Prepare(s->pair_unit, s->pair_other, s->pair_offset);
    return LiteralPairScan<Fold, Pair>(
        scanner, t, [&](const char16_t* q) { return equal_at<Fold>(s, q) && !splits_pair(t, q, m, m + 1); });
}
#else
template <bool Fold, bool Pair> const char16_t* find_terminated(const LiteralSearcher* s, const char16_t* t) {
    return find_terminated_units<Fold>(s, t);
}
#endif

} // namespace

const char16_t* literal_searcher_find(LiteralSearcher* s, const char16_t* text) {
    const int64_t m = s->length;
    // An empty literal matches at the start of the text.
    if (m == 0) return text;
    // The counted search is bounded by the text's length up to its terminator.
    if (s->holds_zero)
        return s->search(s, text, static_cast<int64_t>(std::char_traits<char16_t>::length(text)));
    // A one-unit literal has no second unit, so the scan looks for the first unit alone.
    if (m == 1)
        return s->search == search_folded ? find_terminated<true, false>(s, text)
                                          : find_terminated<false, false>(s, text);
    return s->search == search_folded ? find_terminated<true, true>(s, text)
                                      : find_terminated<false, true>(s, text);
}

Regex* regex_compile_literal(const char16_t* literal, int flags) {
    // A null literal compiles to nothing.
    if (!literal) return nullptr;
    size_t n = std::char_traits<char16_t>::length(literal);
    // With REGEX_IGNORE_WIDTH the literal goes through the regex compiler, with the same flags.
    if (flags & REGEX_IGNORE_WIDTH) {
        // every character stays literal: the metacharacters are escaped one by
        // one, and a CR before LF is dropped (CR LF is one step, at the LF)
        std::u16string pat;
        pat.reserve(2 * n + 1);
        for (size_t k = 0; k < n; ++k) {
            char16_t c = literal[k];
            // Reading k + 1 at the last unit reads the terminator, so a trailing CR is kept.
            if (c == '\r' && literal[k + 1] == '\n') continue;
            // The 14 listed units get a backslash, so each one matches as itself.
            if (c < 128 && std::char_traits<char16_t>::find(u"\\^$.|?*+()[]{}", 14, c)) pat.push_back('\\');
            pat.push_back(c);
        }
        return regex_compile(pat.c_str(), flags);
    }
    Regex* re = regex_alloc();
    if (!re) return nullptr;
    // Other flags give a literal searcher only. It folds when REGEX_IGNORE_CASE is set.
    re->literal = literal_searcher_create(literal, static_cast<int64_t>(n), (flags & REGEX_IGNORE_CASE) != 0);
    if (!re->literal) {
        regex_destroy(re);
        return nullptr;
    }
    if (flags & REGEX_IGNORE_CASE) re->flags |= REGEX_FLAG_ICASE;
    re->literal_length = static_cast<int64_t>(n);
    re->strategy = REGEX_STRATEGY_LITERAL;
    re->search = regex_search_literal;
    return re;
}

// ---------------------------------------------------------------- templates

int regex_template_has_refs(const char16_t* t) {
    // A null template has no references.
    if (!t) return 0;
    for (; *t; ++t) {
        // Any backslash counts, including escapes such as "\n" that insert no group.
        if (*t == '\\') return 1;
        if (*t == '$') {
            char16_t c = t[1];
            // "$" counts only before & ' ` + or a digit 1-9. "$0" and "$$" are copied as they
            // stand. regex_expand_template uses this same set.
            if (c == '&' || c == '\'' || c == '`' || c == '+' || (c >= '1' && c <= '9')) return 1;
        }
    }
    return 0;
}

char16_t* regex_copy_range(char16_t* out, const RegexPositionOps* ops, RegexPos start, int64_t count) {
    RegexPos pos = start;
    // p points into the text of the line at pos, and the column advances with it.
    const char16_t* p = ops->char_at(ops->context, &pos);
    while (count > 0 && *p) {
        int u;
        utf16_decode(p, &u);
        // When count ends inside a pair, only its first unit is copied.
        if (u > count) u = static_cast<int>(count);
        for (int k = 0; k < u; ++k) *out++ = p[k];
        count -= u;
        if (count <= 0) break;
        // At the end of a line's text, next_char moves pos on and returns the next line. A zero
        // there ends the copy.
        if (p[u] == 0) {
            p = ops->next_char(ops->context, &pos);
        } else {
            p += u;
            pos.column += u;
        }
    }
    return out;
}

namespace {

// Counts units always but writes them only when out is set. A null out gives the sizing pass of
// regex_expand_template.
struct Emitter {
    char16_t* out;
    int64_t n = 0;
    void put(char16_t c) {
        if (out) out[n] = c;
        ++n;
    }
    void range(const RegexPositionOps* ops, RegexPos from, int64_t count) {
        if (count <= 0) return;
        if (out) regex_copy_range(out + n, ops, from, count);
        n += count;
    }
};

int64_t units_between(const RegexPositionOps* ops, const RegexPos& a, const RegexPos& b) {
    // On one line the distance is a column difference. Otherwise the position ops measure it.
    if (a.line == b.line) return b.column - a.column;
    return ops->distance(ops->context, &a, &b);
}

} // namespace

// Returns the units written, including the terminating zero. With out null it only counts, which
// lets a caller size the output and then call again to write it.
int64_t regex_expand_template(const RegexPositionOps* ops, RegexPos ms, RegexPos me, const char16_t* t,
                              const Regex* re, char16_t* out) {
    Emitter e{out};
    auto group = [&](int g) {
        // An index out of range, or a group whose length is negative, inserts nothing.
        if (g < 0 || g >= re->group_count || re->groups[g].length < 0) return;
        e.range(ops, re->groups[g].start, re->groups[g].length);
    };
    while (t && *t) {
        char16_t c = *t;
        bool ref = false;
        if (c == '\\') {
            ref = true;
        } else if (c == '$') {
            char16_t d = t[1];
            ref = d == '&' || d == '\'' || d == '`' || d == '+' || (d >= '1' && d <= '9');
        }
        // A character that is no reference is copied whole, both units of a pair together.
        if (!ref) {
            int u;
            utf16_decode(t, &u);
            for (int k = 0; k < u; ++k) e.put(t[k]);
            t += u;
            continue;
        }
        ++t;
        char16_t r = *t;
        // Only a trailing backslash reaches this point, since "$" needs a valid next unit. The
        // backslash is emitted as itself.
        if (r == 0) {
            e.put(c);
            break;
        }
        if (r == '&') {
            e.range(ops, ms, units_between(ops, ms, me));
            ++t;
        } else if (r == '`') {
            // "$`" inserts the start line's text from column 0 up to the match start.
            e.range(ops, RegexPos{ms.line, 0}, ms.column);
            ++t;
        } else if (r == '\'') {
            // "$'" inserts the rest of the match end's line. For "ab\r\n" the count stops at the
            // LF (k = 3) and drops the CR, giving k = 2.
            const char16_t* p = ops->char_at(ops->context, &me);
            int64_t k = 0;
            while (p[k] && p[k] != '\n') ++k;
            if (k > 0 && p[k] == '\n' && p[k - 1] == '\r') --k;
            e.range(ops, me, k);
            ++t;
        } else if (r == '+') {
            ++t;
            if (*t == '{') {
                const char16_t* name = t + 1;
                const char16_t* close = name;
                while (*close && *close != '}') ++close;
                if (*close == '}') {
                    // Only named groups have names (an unnamed group's
                    // name is empty, and no name can be): "$+{}" finds no
                    // group and inserts nothing.
                    size_t len = static_cast<size_t>(close - name);
                    // The len > 0 guard makes "$+{}" match no group.
                    for (int g = 0; len > 0 && g < re->group_count; ++g) {
                        const char16_t* gn = re->group_names[g];
                        if (std::char_traits<char16_t>::length(gn) == len &&
                            std::char_traits<char16_t>::compare(gn, name, len) == 0) {
                            group(g);
                            break;
                        }
                    }
                    t = close + 1;
                    continue;
                }
            }
            // "$+" not followed by a closed brace inserts the last group. t already points after
            // '+', so a lone '{' is copied later.
            group(re->last_group);
        } else if (r >= '1' && r <= '9') {
            int num = r - '0';
            ++t;
            // Digits are taken while the number stays within group_count. With 12 groups, "$12"
            // reads group 12 but "$13" reads group 1 followed by a literal '3'. Group n is
            // groups[n - 1].
            while (*t >= '0' && *t <= '9' && num * 10 + (*t - '0') <= re->group_count) {
                num = num * 10 + (*t - '0');
                ++t;
            }
            group(num - 1);
        } else if (c == '\\' && r == 'n') {
            e.put('\n');
            ++t;
        } else if (c == '\\' && r == 't') {
            e.put('\t');
            ++t;
        } else {
            // Any other escaped character is copied without its backslash, so "\\$" gives "$".
            int u;
            utf16_decode(t, &u);
            for (int k = 0; k < u; ++k) e.put(t[k]);
            t += u;
        }
    }
    e.put(0);
    return e.n;
}

// ---------------------------------------------------------------- replace-all

namespace {

// Writes into the caller's buffer until it is full, then moves to heap memory that it owns (heap).
// data can be either.
struct Output {
    char16_t* data;
    int64_t capacity; // units
    int64_t used = 0;
    bool heap = false;
    int64_t text_length;

    bool reserve(int64_t add) {
        // One extra unit is always kept free for the terminator.
        int64_t need = used + add + 1;
        if (need <= capacity) return true;
        // The first growth is to twice the text's length, at least 64 units, doubled until the
        // request fits.
        int64_t cap = capacity > 0 ? capacity : 2 * text_length;
        if (cap < 64) cap = 64;
        while (cap < need) cap *= 2;
        // Leaving the caller's buffer means copying what is already written. The buffer itself is
        // never freed or reallocated.
        if (!heap) {
            auto* p = static_cast<char16_t*>(malloc(static_cast<size_t>(cap) * 2));
            if (!p) return false;
            if (used) memcpy(p, data, static_cast<size_t>(used) * 2);
            data = p;
            heap = true;
        } else {
            auto* p = static_cast<char16_t*>(realloc(data, static_cast<size_t>(cap) * 2));
            if (!p) return false;
            data = p;
        }
        capacity = cap;
        return true;
    }
    bool append(const char16_t* s, int64_t n) {
        if (!reserve(n)) return false;
        if (n) memcpy(data + used, s, static_cast<size_t>(n) * 2);
        used += n;
        return true;
    }
    char16_t* abandon() {
        // Only heap memory is freed. nullptr is returned so callers can return the result
        // directly.
        if (heap) free(data);
        return nullptr;
    }
};

} // namespace

// Returns text itself when nothing matched, nullptr on any failure, and otherwise the result in
// buffer or on the heap, which the caller then owns.
char16_t* regex_replace_str(Regex* re, const char16_t* text, const char16_t* repl, int all, char16_t* buffer,
                            int capacity, RegexReplaceCallback callback, void* data) {
    if (!re || !text) return const_cast<char16_t*>(text);
    if (!repl) repl = u"";
    RegexStrSubject subject;
    RegexPositionOps ops;
    regex_init_str_ops(&ops, &subject, text);
    const int64_t len = static_cast<int64_t>(std::char_traits<char16_t>::length(text));
    subject.length = len;
    // The template is expanded only without a callback, and only when it holds references.
    // Otherwise repl is copied verbatim.
    const bool tmpl = !callback && regex_template_has_refs(repl);
    const int64_t repl_len = static_cast<int64_t>(std::char_traits<char16_t>::length(repl));
    Output out{buffer, buffer ? capacity : 0, 0, false, len};
    bool found = false;
    int64_t copy_point = 0;
    int64_t search_from = 0;
    int64_t prev_start = -1;
    for (;;) {
        RegexPos start{0, search_from}, end{0, 0};
        // A negative result is a search failure and 0 means no match. The start passed in sets
        // where the search begins.
        int r = regex_run_search(re, &ops, &start, &end, RegexPos{-1, -1});
        if (r < 0) return out.abandon();
        if (r == 0) break;
        // The match is stored in re for the callback and template expansion to read.
        re->match_start = start;
        re->match_end = end;
        int64_t ms = start.column, me = end.column;
        // An empty match where the previous empty match stood gets one character copied past it.
        // Over "ab" with x* and "-": replace at 0, copy 'a', replace at 1, copy 'b', replace at 2,
        // stop. The result is "-a-b-".
        if (me == ms && ms == prev_start) {
            // an empty match where the previous match began: pass one character
            if (ms >= len) break;
            int u = 2;
            // CR LF is stepped over as a single character.
            if (!(text[ms] == '\r' && text[ms + 1] == '\n')) utf16_decode(text + ms, &u);
            if (!out.append(text + copy_point, ms + u - copy_point)) return out.abandon();
            copy_point = ms + u;
            search_from = ms + u;
            continue;
        }
        found = true;
        if (!out.append(text + copy_point, ms - copy_point)) return out.abandon();
        if (callback) {
            const char16_t* s = callback(data, re);
            if (!s) return out.abandon();
            if (!out.append(s, static_cast<int64_t>(std::char_traits<char16_t>::length(s))))
                return out.abandon();
        } else if (tmpl) {
            // The first pass sizes the expansion and the second writes it. Adding n - 1 leaves the
            // terminator to be overwritten by the next append.
            int64_t n = regex_expand_template(&ops, start, end, repl, re, nullptr);
            if (!out.reserve(n)) return out.abandon();
            regex_expand_template(&ops, start, end, repl, re, out.data + out.used);
            out.used += n - 1;
        } else {
            if (!out.append(repl, repl_len)) return out.abandon();
        }
        copy_point = me;
        search_from = me;
        prev_start = ms;
        // Without all, only the first match is replaced.
        if (!all) break;
    }
    if (!found) return const_cast<char16_t*>(text);
    // The + 1 copies the text's terminator as well.
    if (!out.append(text + copy_point, len - copy_point + 1)) return out.abandon();
    return out.data;
}
