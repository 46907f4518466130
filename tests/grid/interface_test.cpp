/*
 * Exercises the grid model's interface through CGridData, which answers with built-in dummy data,
 * and VectorGridData, which holds its cells in vectors and is bound with Bind before use. Small
 * subclasses override the counts and texts to plant hits or catch reads outside the data. The find
 * tests compare FindColumn and FindCell with a brute-force scan that asks the regex cell by cell
 * in the same order. FakeMeasurer fixes each character's width, so the expected pixel sums can be
 * worked out by hand. A sleep hook records waits and flips a shared cancel state to drive the
 * cancel path of the column width scan.
 */
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "grid/griddata.h"
#include "grid/gridfilter.h"
#include "grid/gridstyle.h"
#include "regex/regex.h"
#include "testmodel.h"

namespace {

// A null text becomes an empty string, so a null return compares equal to u"".
std::u16string S(const char16_t* s) {
    return s ? std::u16string(s) : std::u16string();
}

// ASCII 7 px, 'x' 5 px, CJK 14 px, beyond the BMP 20 px; spacing 1, wide from 14.
class FakeMeasurer : public GridMeasurer {
public:
    int calls = 0;
    // The order of the checks matters: 'x' is tested before the range checks, and code points
    // beyond the BMP before the CJK range. The calls counter lets a test prove that no character
    // was measured.
    int CharWidth(HDC, uint32_t cp) override {
        ++calls;
        if (cp == u'x') return 5;
        if (cp > 0xFFFF) return 20;
        if (cp >= 0x3000) return 14;
        return 7;
    }
    int Spacing() const override { return 1; }
    int WideThreshold() const override { return 14; }
};

// Owns a compiled regex for one scope. Literal mode compiles the pattern as plain text, and flags
// such as REGEX_IGNORE_CASE pass straight through.
struct RegexHolder {
    Regex* re;
    explicit RegexHolder(const char16_t* p, bool literal = true, int flags = 0) {
        re = literal ? regex_compile_literal(p, flags) : regex_compile(p, flags);
    }
    ~RegexHolder() { regex_free(&re); }
};

} // namespace

TEST(GridInterface, DummyModelDefaults) {
    CGridData g;
    EXPECT_EQ(g.GetColCount(), 100);
    EXPECT_EQ(g.GetRowCount(), 1000);
    // In the dummy model every cell reads "data" and every column name reads "test".
    EXPECT_EQ(S(g.GetText(5, 7)), u"data");
    EXPECT_EQ(S(g.GetColName(3)), u"test");
    EXPECT_EQ(g.m_curCol, 0);
    EXPECT_EQ(g.m_curRow, 0);
    // The row header is right-aligned in six places: row 0 shows as five spaces and "1".
    EXPECT_EQ(S(g.GetRowHeaderText(0)), u"     1");
    EXPECT_EQ(g.GetColWidth(0), 100);
    EXPECT_EQ(g.GetColWidth(99), 100);
    EXPECT_EQ(g.GetTextLength(0, 0, 1, u'a'), 6);
    EXPECT_EQ(g.m_styleInUse, &g.m_style);
}

// AllocColumnWidths must come before SetColWidth stores anything.
TEST(GridInterface, ColumnWidthsHideAndRestore) {
    CGridData g;
    g.AllocColumnWidths();
    g.SetColWidth(3, 57);
    EXPECT_EQ(g.GetColWidth(3), 57);
    // A width of 0 hides the column, and a negative width is stored as 0. A width of 32768 is
    // refused and the default of 100 is kept.
    g.SetColWidth(3, 0);
    EXPECT_EQ(g.GetColWidth(3), 0);
    g.SetColWidth(3, -4);
    EXPECT_EQ(g.GetColWidth(3), 0);
    g.SetColWidth(3, 80);
    EXPECT_EQ(g.GetColWidth(3), 80);
    g.SetColWidth(4, 32768);
    EXPECT_EQ(g.GetColWidth(4), 100);
    g.SetColWidth(100, 5); // beyond the array: ignored
    // Indexes outside 0..99 read the default width and are never stored.
    EXPECT_EQ(g.GetColWidth(100), 100);
    EXPECT_EQ(g.GetColWidth(-1), 100);
}

TEST(GridInterface, CursorClamping) {
    CGridData g;
    // SetCursor takes the row first and clamps each coordinate to 0..count-1. Row -5 becomes 0,
    // and column 500 becomes 99 of 100.
    g.SetCursor(-5, 500);
    EXPECT_EQ(g.m_curRow, 0);
    EXPECT_EQ(g.m_curCol, 99);
    g.SetCursor(5000, -1);
    EXPECT_EQ(g.m_curRow, 999);
    EXPECT_EQ(g.m_curCol, 0);
    EXPECT_TRUE(g.IsCursorInData());
    // With zero rows the cursor row stays -1, so neither HasCursor nor IsCursorInData holds.
    VectorGridData empty(0, 3);
    empty.Bind();
    empty.SetCursor(4, 1);
    EXPECT_EQ(empty.m_curRow, -1);
    EXPECT_FALSE(empty.HasCursor());
    EXPECT_FALSE(empty.IsCursorInData());
}

TEST(GridInterface, ViewsTakeFourPlaces) {
    CGridData g;
    HWND w[5];
    for (int i = 0; i < 5; ++i) w[i] = reinterpret_cast<HWND>(static_cast<intptr_t>(0x100 + i));
    // Only four view slots exist, so the fifth handle is not kept.
    for (HWND h : w) g.AddView(h);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(g.m_views[i], w[i]);
    g.RemoveView(w[1]);
    EXPECT_EQ(g.m_views[1], nullptr);
    g.RemoveView(w[4]); // absent
    // A new view takes the first free slot: slot 1, freed by RemoveView. Removing an absent handle
    // changes nothing.
    g.AddView(w[4]);
    EXPECT_EQ(g.m_views[1], w[4]);
}

TEST(GridInterface, FindColumnWrapsAndIncludesStart) {
    VectorGridData g(2, 5); // c0 .. c4
    g.names[4] = u"x";
    g.Bind();
    RegexHolder c(u"c");
    int out = -1;
    // The search always wraps. From column 4 going forward, without the start, the next column is
    // 0, "c0".
    EXPECT_EQ(g.FindColumn(4, &out, 1, 0, c.re), 1);
    EXPECT_EQ(out, 0);
    RegexHolder c2(u"c2");
    // The only match for "c2" is the start itself, so it is found only when the start is included.
    EXPECT_EQ(g.FindColumn(2, &out, 1, 0, c2.re), 0);
    EXPECT_EQ(g.FindColumn(2, &out, 1, 1, c2.re), 1);
    EXPECT_EQ(out, 2);
    EXPECT_EQ(g.FindColumn(2, &out, -1, 0, c2.re), 0);
    EXPECT_EQ(g.FindColumn(1, &out, -1, 0, c.re), 1);
    EXPECT_EQ(out, 0);
    EXPECT_EQ(g.FindColumn(0, &out, -1, 0, c.re), 1);
    EXPECT_EQ(out, 3); // wrapped past the unmatched last column
}

namespace {

// Fails the test when a cell outside the data is read.
class CheckedGrid : public CGridData {
public:
    int reads = 0;
    int GetColCount() override { return 3; }
    int GetRowCount() override { return 4; }
    // Every read is counted, so the selection-only case can show that nothing was read.
    const char16_t* GetText(int row, int col) override {
        EXPECT_TRUE(row >= 0 && row < 4 && col >= 0 && col < 3) << row << "," << col;
        ++reads;
        return (row == 1 && col == 1) || (row == 3 && col == 0) ? u"hit" : u"-";
    }
};

} // namespace

TEST(GridInterface, FindCellBothWaysWithWrap) {
    CheckedGrid g;
    RegexHolder hit(u"hit");
    POINT out{-1, -1};
    int wrapped = -1;
    // POINT x is the column and y is the row. From (1,1) going forward, row 2 holds no hit, and
    // the scan stops at (0,3) without wrapping.
    EXPECT_EQ(g.FindCell(POINT{1, 1}, &out, 1, 0, &wrapped, 0, 0, hit.re), 1);
    EXPECT_EQ(out.x, 0);
    EXPECT_EQ(out.y, 3);
    EXPECT_EQ(wrapped, 0);
    EXPECT_EQ(g.FindCell(POINT{0, 3}, &out, 1, 0, &wrapped, 0, 0, hit.re), 0);
    EXPECT_EQ(g.FindCell(POINT{0, 3}, &out, 1, 1, &wrapped, 0, 0, hit.re), 1);
    EXPECT_EQ(wrapped, 1);
    EXPECT_EQ(out.y, 1);
    // Include-start makes the start cell (1,1) itself the answer.
    EXPECT_EQ(g.FindCell(POINT{1, 1}, &out, 1, 0, &wrapped, 1, 0, hit.re), 1);
    EXPECT_EQ(out.y, 1);
    EXPECT_EQ(g.FindCell(POINT{0, 3}, &out, -1, 0, &wrapped, 0, 0, hit.re), 1);
    EXPECT_EQ(out.y, 1);
    // Going backward from (1,1), the scan has to wrap past row 0 to reach (0,3), so wrapped is 1.
    EXPECT_EQ(g.FindCell(POINT{1, 1}, &out, -1, 1, &wrapped, 0, 0, hit.re), 1);
    EXPECT_EQ(out.y, 3);
    EXPECT_EQ(wrapped, 1);
    // Selection-only without a selection finds nothing.
    g.reads = 0;
    EXPECT_EQ(g.FindCell(POINT{0, 0}, &out, 1, 1, &wrapped, 1, 1, hit.re), 0);
    EXPECT_EQ(g.reads, 0);
    // A selection over columns 0..2 and rows 2..3 holds only the hit at (0,3). A row of -1 in
    // m_sel1 means no selection.
    g.m_sel1 = POINT{0, 2};
    g.m_sel2 = POINT{2, 3};
    EXPECT_EQ(g.FindCell(POINT{0, 0}, &out, 1, 1, &wrapped, 1, 1, hit.re), 1);
    EXPECT_EQ(out.y, 3);
    // A start at the counts reads nothing outside the data.
    g.m_sel1 = POINT{0, -1};
    // A start at x=3, y=4 (equal to the column and row counts) still finds a hit in both
    // directions. A start at x=4 finds none.
    EXPECT_EQ(g.FindCell(POINT{3, 4}, &out, 1, 1, &wrapped, 1, 0, hit.re), 1);
    EXPECT_EQ(g.FindCell(POINT{3, 4}, &out, -1, 1, &wrapped, 1, 0, hit.re), 1);
    EXPECT_EQ(g.FindCell(POINT{4, 0}, &out, 1, 1, &wrapped, 1, 0, hit.re), 0);
}

namespace {

// Cells cut from one buffer at chosen offsets, so their texts start at every
// alignment and end anywhere within the blocks the find's scan reads.
class SliceGrid : public CGridData {
public:
    // GetText points into buf at the stored offset. Each text ends at its own terminator inside
    // buf, so one cell's text can run right up to the next cell's padding.
    static const int kRows = 24, kCols = 5;
    std::u16string buf;
    size_t at[kRows][kCols] = {};
    int GetColCount() override { return kCols; }
    int GetRowCount() override { return kRows; }
    const char16_t* GetText(int row, int col) override { return buf.data() + at[row][col]; }
};

} // namespace

// The find of a literal passed with its text finds the cell the regex engine,
// asked cell by cell in the find's order, finds first: for the exact and the
// case-folded literal (full-width letters too), units that open or close a
// surrogate pair, a text that does not stand for the regex (not used), and
// the width fold (left to the regex); over texts at every alignment, and in
// an editable model over original texts, edited ones and an inserted row,
// also through a filter.
TEST(GridInterface, FindCellLiteralAgreesWithTheRegex) {
    SliceGrid slice;
    const int R = SliceGrid::kRows, C = SliceGrid::kCols;
    VectorGridData edited(R, C);
    // Fillers, and the pieces planted into them.
    const std::u16string fill[] = {u"abq",          u"z",      u"Qz",     u"q\u3042", u"\xFF51",
                                   u"\xD83D\xDE00", u"\xDE00", u"\xD83D", u"-",       u"\xFF41\xFF42"};
    const std::u16string plant[] = {u"qqzz", u"QQzZ", u"\xFF51\xFF31z", u"q\xD83D", u"\xDE00q", u"ab", u"z"};
    // A fixed seed gives the same cells on every run. rnd(n) returns a value from 0 to n-1.
    uint32_t seed = 12345;
    auto rnd = [&](uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % n;
    };
    // The first row: an occurrence that starts on the low half of a pair, one
    // that ends inside a pair, and a short text whose terminator the next
    // cell's text follows at once, in the same block.
    const std::u16string first[] = {u"\xD83D\xDE00q", u"q\xD83D\xDE00", u"a", u"qqzzQ\xFF51\xFF31z"};
    for (int r = 0; r < R; ++r)
        for (int c = 0; c < C; ++c) {
            std::u16string t;
            if (r == 0 && c < 4) {
                // Pads to a multiple of 16 units, so the short "a" cell starts on a block boundary
                // and the next cell's text follows its terminator.
                if (c == 2) slice.buf.append(16 - slice.buf.size() % 16, u'.');
                t = first[c];
            } else {
                slice.buf.append(rnd(16), u'.'); // the cell starts anywhere in a block
                // Up to 11 fillers, and one cell in four gets a planted piece at a random
                // position.
                for (uint32_t k = 0, n = rnd(12); k < n; ++k) t += fill[rnd(10)];
                if (rnd(4) == 0) t.insert(rnd(static_cast<uint32_t>(t.size()) + 1), plant[rnd(7)]);
            }
            slice.at[r][c] = slice.buf.size();
            slice.buf += t;
            slice.buf += u'\0';
            // edited starts with the same texts as the slice before its own edits.
            edited.cells[static_cast<size_t>(r)][static_cast<size_t>(c)] = t;
        }
    edited.Bind();
    // The inserted row makes edited 25 rows, so N is 125 there against 120 for the slice.
    ASSERT_EQ(edited.InsertRows(9, 1), 0);
    for (auto [r, c, t] : {std::tuple{2, 1, u"xqqzzx"},
                           {4, 2, u""},
                           {6, 0, u"\xFF51\xFF31z"},
                           {10, 3, u"QQZZ"},
                           {13, 4, u"q\xD83D-"},
                           {16, 1, u"ab"}})
        ASSERT_EQ(edited.SetText(r, c, t, -1), 0);
    // Shown through the filter: rows 0 to 2 as they were, and rows 5, 11 and
    // 17 edited.
    VectorGridData filtered;
    filtered.Reset(R, C);
    filtered.cells = edited.cells;
    // Column 0 matches the filter "q" only in rows 0 to 2 and in the three rows set to "q-qqzz"
    // below: 6 rows.
    for (int r = 0; r < R; ++r) filtered.cells[static_cast<size_t>(r)][0] = r < 3 ? u"q" : u"-";
    filtered.Bind();
    for (int r : {5, 11, 17}) ASSERT_EQ(filtered.SetText(r, 0, u"q-qqzz", -1), 0);
    int count = 0;
    CString err;
    ASSERT_EQ(filtered.SetFilter(0, u"q", 1, 1, 0, &count, &err, 1), 0);
    ASSERT_EQ(count, 6);
    struct Case {
        const char16_t* pattern;
        int flags;
        const char16_t* literal; // the text passed with it
    } cases[] = {
        {u"qqzz", 0, u"qqzz"},
        {u"qqzz", REGEX_IGNORE_CASE, u"qQzz"},
        {u"\xFF51q", REGEX_IGNORE_CASE, u"\xFF31Q"},
        {u"z", 0, u"z"},
        {u"Z", REGEX_IGNORE_CASE, u"z"},
        {u"q\xD83D", 0, u"q\xD83D"},
        {u"\xDE00q", 0, u"\xDE00q"},
        {u"\xD83D", 0, u"\xD83D"},
        {u"qqzz", 0, u"qqzy"},
        {u"qqzz", 0, u"QQZZ"},
        {u"ab", REGEX_IGNORE_WIDTH, u"ab"},
        {u"", 0, u""},
    };
    for (CGridData* g : {static_cast<CGridData*>(&slice), static_cast<CGridData*>(&edited),
                         static_cast<CGridData*>(filtered.m_filter)}) {
        const int N = g->GetRowCount() * C;
        for (const Case& k : cases) {
            RegexHolder re(k.pattern, true, k.flags);
            ASSERT_NE(re.re, nullptr);
            for (int sel = 0; sel < 2; ++sel) {
                // The selection covers rows 3 to 20 and columns 1 to 3. POINT{0,-1} stands for no
                // selection.
                g->m_sel1 = sel ? POINT{1, 3} : POINT{0, -1};
                g->m_sel2 = sel ? POINT{3, 20} : POINT{0, -1};
                // Starts every seventh cell, enough to cover every row and alignment without
                // trying all N starts.
                for (int s = 0; s < N; s += 7)
                    for (int dir : {1, -1})
                        for (int wrap = 0; wrap < 2; ++wrap)
                            for (int include = 0; include < 2; ++include) {
                                // The cells in the find's order, the first the regex matches.
                                int want = -1, wantWrapped = 0;
                                // Walks the linear cell index in the find's order. Example: with
                                // N=125, s=119 and dir 1, i=10 gives j=129. That wraps to 4 (row
                                // 0, column 4), and wantWrapped is 1 because 4<119.
                                for (int i = include ? 0 : 1; i < N && want < 0; ++i) {
                                    int j = dir == 1 ? s + i : s - i;
                                    if ((j < 0 || j >= N) && !wrap) break;
                                    j = (j + N) % N;
                                    int r = j / C, c = j % C;
                                    if (sel && (r < 3 || r > 20 || c < 1 || c > 3)) continue;
                                    // GetEditText gives the whole text the find must search, which
                                    // can be more than GetText shows.
                                    if (regex_test_str(re.re, g->GetEditText(r, c)) == 1) {
                                        want = j;
                                        wantWrapped = dir == 1 ? j < s : j > s;
                                    }
                                }
                                POINT out{-1, -1};
                                int wrapped = -1;
                                // The linear start is turned into POINT{column, row}, and out is
                                // turned back the same way for the comparison.
                                int found = g->FindCell(POINT{s % C, s / C}, &out, dir, wrap, &wrapped,
                                                        include, sel, re.re, k.literal);
                                SCOPED_TRACE(::testing::Message()
                                             << "model "
                                             << (g == &slice    ? "slice"
                                                 : g == &edited ? "edited"
                                                                : "filtered")
                                             << " literal " << &k - cases << " start " << s << " dir " << dir
                                             << " wrap " << wrap << " include " << include << " sel " << sel);
                                ASSERT_EQ(found, want >= 0);
                                if (found) {
                                    EXPECT_EQ(out.y * C + out.x, want);
                                    EXPECT_EQ(wrapped, wantWrapped);
                                }
                            }
            }
        }
    }
}

TEST(GridInterface, MeasureText) {
    CGridData g;
    FakeMeasurer m;
    EXPECT_EQ(g.MeasureText(u"", 1000, nullptr, &m, nullptr), 0);
    // Each character adds its width plus the spacing of 1: "ab" is 8+8=16.
    EXPECT_EQ(g.MeasureText(u"ab", 1000, nullptr, &m, nullptr), 16);
    // Going by the expected sums, a character at or over the wide threshold adds 2 over its width:
    // the CJK one gives 14+2 and the pair 20+2.
    EXPECT_EQ(g.MeasureText(u"a\u3042", 1000, nullptr, &m, nullptr), 8 + 16);
    EXPECT_EQ(g.MeasureText(u"\U0001F600", 1000, nullptr, &m, nullptr), 22); // a pair counts once
    // Going by the expected values, a line break adds 10 and ends the measure, so "bbbb" after it
    // is not counted.
    EXPECT_EQ(g.MeasureText(u"a\nbbbb", 1000, nullptr, &m, nullptr), 8 + 10);
    EXPECT_EQ(g.MeasureText(u"\rb", 1000, nullptr, &m, nullptr), 10);
    // The result is capped at the given limit: ten 8-px letters would be 80.
    EXPECT_EQ(g.MeasureText(u"aaaaaaaaaa", 20, nullptr, &m, nullptr), 20);
    const char16_t* t = u"aaaa";
    // The end pointer limits the measure to the first two characters: 16.
    EXPECT_EQ(g.MeasureText(t, 1000, nullptr, &m, t + 2), 16);
}

namespace {
std::vector<DWORD> g_sleeps;
GridCancelState* g_cancel = nullptr;
// On the third recorded wait the hook stores 1 into the watched cancel state. That ends the wait
// loop of the call under test.
void RecordSleep(DWORD ms) {
    g_sleeps.push_back(ms);
    if (g_sleeps.size() == 3 && g_cancel) g_cancel->store(1);
}
} // namespace

TEST(GridInterface, MaxColWidthLimitCancelAndTrim) {
    VectorGridData g(4, 2);
    g.cells[0][0] = u"ab";
    g.cells[1][0] = u"abcd  ";
    g.cells[2][0] = u"a";
    g.cells[3][0] = u"abcdefghijklmnop";
    g.Bind();
    FakeMeasurer m;
    // The widest cell, 16 letters at 8 px, gives 128 px.
    EXPECT_EQ(g.GetMaxColWidth(0, 1000, &m, nullptr), 16 * 8);
    EXPECT_EQ(g.GetMaxColWidth(0, 40, &m, nullptr), 40);
    g.cells[3][0] = u"x";
    EXPECT_EQ(g.GetMaxColWidth(0, 1000, &m, nullptr), 48);
    // The trim drops the trailing spaces of "abcd  ", leaving 4×8=32 instead of 48.
    EXPECT_EQ(g.GetMaxColWidthTrim(0, 1000, &m, nullptr), 32);
    g.cells[1][0] = u"abcd  \n      ";
    EXPECT_EQ(g.GetMaxColWidthTrim(0, 1000, &m, nullptr), 32);

    // With state 2 the scan waits in 500 ms sleeps. After the hook stores 1 on the third, the scan
    // returns 0.
    GridCancelState cancel{2};
    g_cancel = &cancel;
    g_sleeps.clear();
    win32_sleep_hook = RecordSleep;
    EXPECT_EQ(g.GetMaxColWidth(0, 1000, &m, &cancel), 0);
    // Reset at once, so later tests neither record sleeps nor touch the local cancel state.
    win32_sleep_hook = nullptr;
    g_cancel = nullptr;
    EXPECT_EQ(g_sleeps, (std::vector<DWORD>{500, 500, 500}));
    cancel = 1;
    m.calls = 0;
    // A state of 1 from the start gives 0 before any character is measured.
    EXPECT_EQ(g.GetMaxColWidth(0, 1000, &m, &cancel), 0);
    EXPECT_EQ(m.calls, 0);
}

TEST(GridStyle, DefaultsAndTint) {
    GridStyle s;
    EXPECT_EQ(s.colors[GRID_TEXT_COLOR], RGB(0, 0, 0));
    EXPECT_EQ(s.colors[GRID_BG_COLOR], RGB(255, 255, 255));
    EXPECT_EQ(s.colors[GRID_HEADER_BG_COLOR], RGB(230, 230, 255));
    EXPECT_EQ(s.colors[GRID_SEARCH_COLOR], RGB(255, 255, 50));
    EXPECT_EQ(s.cornerColor, static_cast<COLORREF>(-1));
    EXPECT_EQ(s.tip.shown, 0);
    EXPECT_EQ(s.tip.wnd, nullptr);
    EXPECT_EQ(s.tip.bkColor, RGB(255, 255, 224));
    EXPECT_EQ(s.ready, 1);
    // The single largest channel is kept and the rest are scaled: 230*0.8=184. When all three
    // channels tie, all are scaled. When two tie, those two are scaled and capped at 255.
    EXPECT_EQ(TintColor(RGB(230, 230, 255), 0.8), RGB(184, 184, 255));
    EXPECT_EQ(TintColor(RGB(100, 100, 100), 0.8), RGB(80, 80, 80));
    EXPECT_EQ(TintColor(RGB(200, 10, 20), 0.5), RGB(200, 5, 10));
    EXPECT_EQ(TintColor(RGB(10, 200, 20), 0.5), RGB(5, 200, 10));
    EXPECT_EQ(TintColor(RGB(200, 200, 20), 2.0), RGB(255, 255, 20)); // tie of two: blue stays
}
