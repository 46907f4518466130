// The model's find of a cell: the order the cells are visited in, and the
// scan of each cell's text. A pattern that is a plain literal is looked for
// by the scan of grid/literalscan.h, set up once for the whole find; any
// other goes through the regex engine cell by cell.
#include <algorithm>
#include <cstdint>

#include "grid/griddata.h"
#include "grid/literalscan.h"
#include "regex/regex.h"

namespace {

using gridscan::LiteralScan;

// The find over the model's cells in the find's order (see FindCell), with
// match telling whether a cell's text holds what is looked for.
template <class Match>
int FindWith(CGridData* g, POINT start, POINT* out, int direction, int wrap, int* wrapped, int includeStart,
             int selOnly, Match match) {
    int cols = g->GetColCount(), rows = g->GetRowCount();
    if (wrapped) *wrapped = 0;
    if (start.x < 0 || start.x > cols || start.y < 0 || start.y > rows) return 0;
    bool sel = g->HasSelection();
    if (selOnly && !sel) return 0;
    int c1 = std::min(g->m_sel1.x, g->m_sel2.x), c2 = std::max(g->m_sel1.x, g->m_sel2.x);
    int r1 = std::min(g->m_sel1.y, g->m_sel2.y), r2 = std::max(g->m_sel1.y, g->m_sel2.y);
    // The columns a row is searched in.
    int lo = 0, hi = cols - 1;
    if (selOnly) {
        lo = std::max(lo, c1);
        hi = std::min(hi, c2);
    }
    // The cells of row r from column from to column to (inclusive, in the
    // direction's order) that are in the data and, when asked, the selection.
    // A row whose cells hold their original texts is read through
    // GetOriginalText, without the calls GetEditText makes on the way to it.
    auto row = [&](int r, int from, int to) {
        if (r < 0 || r >= rows || (selOnly && (r < r1 || r > r2))) return false;
        const bool original = g->IsOriginalRow(r) != 0;
        auto textOf = [&](int c) { return original ? g->GetOriginalText(r, c) : g->GetEditText(r, c); };
        if (direction == 1) {
            for (int c = std::max(from, lo), last = std::min(to, hi); c <= last; ++c) {
                const char16_t* text = textOf(c);
                if (match(text ? text : u"")) {
                    if (out) *out = POINT{c, r};
                    return true;
                }
            }
        } else {
            for (int c = std::min(from, hi), last = std::max(to, lo); c >= last; --c) {
                const char16_t* text = textOf(c);
                if (match(text ? text : u"")) {
                    if (out) *out = POINT{c, r};
                    return true;
                }
            }
        }
        return false;
    };
    int sr = start.y, sc = start.x;
    if (includeStart && row(sr, sc, sc)) return 1;
    if (direction == 1) {
        if (row(sr, sc + 1, cols - 1)) return 1;
        for (int r = sr + 1; r < rows; ++r)
            if (row(r, 0, cols - 1)) return 1;
        if (!wrap) return 0;
        if (wrapped) *wrapped = 1;
        for (int r = 0; r < sr; ++r)
            if (row(r, 0, cols - 1)) return 1;
        if (row(sr, 0, sc - 1)) return 1;
    } else {
        if (row(sr, sc - 1, 0)) return 1;
        for (int r = std::min(sr - 1, rows - 1); r >= 0; --r)
            if (row(r, cols - 1, 0)) return 1;
        if (!wrap) return 0;
        if (wrapped) *wrapped = 1;
        for (int r = rows - 1; r > sr; --r)
            if (row(r, cols - 1, 0)) return 1;
        if (row(sr, cols - 1, sc + 1)) return 1;
    }
    return 0;
}

} // namespace

int CGridData::FindCell(POINT start, POINT* out, int direction, int wrap, int* wrapped, int includeStart,
                        int selOnly, Regex* regex, const char16_t* literal) {
    LiteralScan scan;
    if (scan.Prepare(regex, literal)) {
        // The cell found is tested once more through the regex, which keeps
        // its match range as the regex's own search would have.
        auto found = [&](const char16_t* text) { return regex_test_str(regex, text) == 1; };
        auto with = [&](auto holds) {
            return FindWith(this, start, out, direction, wrap, wrapped, includeStart, selOnly,
                            [&](const char16_t* text) { return holds(text) && found(text); });
        };
        if (scan.Folds())
            return scan.Pair() ? with([&](const char16_t* t) { return scan.Holds<true, true>(t); })
                               : with([&](const char16_t* t) { return scan.Holds<true, false>(t); });
        return scan.Pair() ? with([&](const char16_t* t) { return scan.Holds<false, true>(t); })
                           : with([&](const char16_t* t) { return scan.Holds<false, false>(t); });
    }
    return FindWith(this, start, out, direction, wrap, wrapped, includeStart, selOnly,
                    [&](const char16_t* text) { return regex_test_str(regex, text) == 1; });
}
