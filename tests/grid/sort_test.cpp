/*
 * Checks the grid's multi-key Sort against a reference order built from the comparison rules and
 * std::stable_sort. FillRandom supplies mixed numeric, text and NULL cells. RefCompare applies the
 * rules for one key, and ReferenceSort chains keys and returns row ids, which are compared with
 * Ids after Sort. Further tests pin down NULL placement, the undo record count and cursor of a
 * large sort, models that cannot reorder rows, and sorting through a filter view.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "grid/gridfilter.h"
#include "grid/strgrid.h"
#include "testmodel.h"

namespace {

std::u16string S(const char16_t* s) {
    return s ? std::u16string(s) : std::u16string();
}

// Reference comparison of one key, written from the rules: text kinds by
// units; numbers with NULLs after values, exact for plain decimals, else by
// double when a '.' is present, else as 64-bit integers.
bool PlainParts(const std::u16string& t, bool* neg, std::u16string* ip, std::u16string* fp) {
    // Accepts only an optional sign, digits, and at most one '.' followed by digits, with at least
    // one digit overall. It strips leading integer zeros and trailing fraction zeros, and drops
    // the sign of zero. For example, "-007.50" gives neg, "7", "5"; "-0" gives not neg with empty
    // parts; "1e2" is rejected.
    size_t i = 0;
    *neg = false;
    if (i < t.size() && (t[i] == u'-' || t[i] == u'+')) *neg = t[i++] == u'-';
    std::u16string a, b;
    while (i < t.size() && t[i] >= u'0' && t[i] <= u'9') a += t[i++];
    bool dot = false;
    if (i < t.size() && t[i] == u'.') {
        dot = true;
        ++i;
        while (i < t.size() && t[i] >= u'0' && t[i] <= u'9') b += t[i++];
    }
    (void)dot;
    if (i != t.size() || (a.empty() && b.empty())) return false;
    a.erase(0, a.find_first_not_of(u'0') == std::u16string::npos ? a.size() : a.find_first_not_of(u'0'));
    while (!b.empty() && b.back() == u'0') b.pop_back();
    if (a.empty() && b.empty()) *neg = false;
    *ip = a;
    *fp = b;
    return true;
}

// Non-ASCII units become 0x7f, which strtod and strtoll stop at.
std::string Ascii(const std::u16string& t) {
    std::string s;
    for (char16_t c : t) s.push_back(c < 0x80 ? static_cast<char>(c) : '\x7f');
    return s;
}

int RefCompare(CGridData& g, int r, int s, int col) {
    std::u16string a = S(g.GetText(r, col)), b = S(g.GetText(s, col));
    // A text column (any kind but 0) is ordered by UTF-16 units.
    if (g.GetColType(r, col) != 0) return a < b ? -1 : (a > b ? 1 : 0);
    bool na = g.IsNull(r, col), nb = g.IsNull(s, col);
    // A NULL sorts after any value, and two NULLs tie.
    if (na || nb) return na == nb ? 0 : (na ? 1 : -1);
    if (a == b) return 0;
    bool ga, gb;
    std::u16string ia, fa, ib, fb;
    if (PlainParts(a, &ga, &ia, &fa) && PlainParts(b, &gb, &ib, &fb)) {
        // Signs decide first, and negatives come first.
        if (ga != gb) return ga ? -1 : 1;
        // Because leading zeros are gone, a longer integer part is larger, and equal lengths
        // compare digit by digit. The fraction compares the same way since trailing zeros are
        // gone. Under a minus sign the result flips: "-3.25" against "-3" gives m=1, returned as
        // -1.
        int m =
            ia.size() != ib.size() ? (ia.size() < ib.size() ? -1 : 1) : (ia < ib ? -1 : (ia > ib ? 1 : 0));
        if (m == 0) m = fa < fb ? -1 : (fa > fb ? 1 : 0);
        return ga ? -m : m;
    }
    // A value that is not plain falls back to doubles when either side has a '.', and to strtoll
    // otherwise, so "1e2" counts as 1.
    if (a.find(u'.') != std::u16string::npos || b.find(u'.') != std::u16string::npos) {
        double d = std::strtod(Ascii(a).c_str(), nullptr) - std::strtod(Ascii(b).c_str(), nullptr);
        return d > 0 ? 1 : (d < 0 ? -1 : 0);
    }
    long long x = std::strtoll(Ascii(a).c_str(), nullptr, 10),
              y = std::strtoll(Ascii(b).c_str(), nullptr, 10);
    return x < y ? -1 : (x > y ? 1 : 0);
}

// The rows' ids in the order std::stable_sort gives them by the reference
// comparison: equal keys keep their order.
std::vector<int> ReferenceSort(VectorGridData& g, const int* cols, const int* dirs, int keys) {
    std::vector<int> rows(static_cast<size_t>(g.GetRowCount()));
    for (size_t r = 0; r < rows.size(); ++r) rows[r] = static_cast<int>(r);
    // The first key that differs decides the order, and dirs[k] of -1 reverses it. Full ties
    // return false, so stable_sort keeps their original order.
    std::stable_sort(rows.begin(), rows.end(), [&](int r, int s) {
        for (int k = 0; k < keys; ++k)
            if (int c = RefCompare(g, r, s, cols[k])) return dirs[k] * c < 0;
        return false;
    });
    std::vector<int> ids;
    for (int r : rows) ids.push_back(g.Row(r)->id);
    return ids;
}

// The 25-digit values exceed 64 bits but compare exactly as plain decimals. "007" ties with "7",
// and "1.5" ties with "1.50".
const char16_t* kNumbers[] = {u"1",
                              u"2",
                              u"10",
                              u"9",
                              u"1.5",
                              u"1.50",
                              u"-3",
                              u"-3.25",
                              u"0",
                              u"-0",
                              u"1234567890123456789012345",
                              u"1234567890123456789012346",
                              u"-1234567890123456789012345",
                              u"007",
                              u"7",
                              u"1e2",
                              u"2.5x",
                              u"abc"};
// These include the empty text, kana in two scripts, mixed case and surrogate pairs, all ordered
// by units.
const char16_t* kTexts[] = {u"あいう",     u"アイウ", u"abc", u"ABC", u"\U0001F600",
                            u"\U0001F601", u"",       u"z",   u"a"};

// Numbers of the first column from the first `numbers` of kNumbers; the last
// three, compared as integers with some and as doubles with others, make the
// comparison cyclic.
void FillRandom(VectorGridData& g, std::mt19937& rng, int rows, size_t numbers = std::size(kNumbers) - 3) {
    // Column 0 is numeric, column 1 text, and column 2 numeric from the first six numbers.
    // Including the last three numbers gives a cycle: "1e2" < "2" (as integers 1 < 2), "2" <
    // "2.5x" (doubles), "2.5x" < "1e2" (2.5 < 100).
    g.Reset(rows, 3);
    g.kinds = {0, 1, 0};
    for (int r = 0; r < rows; ++r) {
        auto& row = g.cells[static_cast<size_t>(r)];
        row[0] = kNumbers[rng() % numbers];
        row[1] = kTexts[rng() % std::size(kTexts)];
        row[2] = kNumbers[rng() % 6];
        // About one row in 8 has a NULL in column 0 and one in 5 in column 2. Only column 0 clears
        // the text of a NULL cell.
        g.nulls[static_cast<size_t>(r)][0] = rng() % 8 == 0;
        g.nulls[static_cast<size_t>(r)][2] = rng() % 5 == 0;
        if (g.nulls[static_cast<size_t>(r)][0]) row[0].clear();
    }
    g.Bind();
}

std::vector<int> Ids(VectorGridData& g) {
    std::vector<int> ids;
    for (int r = 0; r < g.GetRowCount(); ++r) ids.push_back(g.Row(r)->id);
    return ids;
}

} // namespace

TEST(GridSort, MatchesStableSortReference) {
    std::mt19937 rng(99);
    int sizes[] = {0, 1, 2, 3, 12, 13, 33, 100, 999, 3000};
    for (int n : sizes) {
        for (int trial = 0; trial < 4; ++trial) {
            VectorGridData g;
            // Trials 0 to 2 exclude the cyclic values and use 1 to 3 keys. Trial 3 includes them,
            // so only the set of ids is compared.
            FillRandom(g, rng, n, std::size(kNumbers) - (trial == 3 ? 0 : 3));
            int keys = 1 + trial % 3;
            int cols[3] = {static_cast<int>(rng() % 3), static_cast<int>(rng() % 3),
                           static_cast<int>(rng() % 3)};
            // Columns are drawn independently, so a key may repeat an earlier column.
            int dirs[3] = {rng() % 2 ? 1 : -1, rng() % 2 ? 1 : -1, rng() % 2 ? 1 : -1};
            std::vector<int> want = ReferenceSort(g, cols, dirs, keys);
            g.Sort(cols, dirs, keys);
            std::vector<int> got = Ids(g);
            if (trial < 3) {
                ASSERT_EQ(got, want) << "rows " << n << " trial " << trial;
            } else { // a cyclic comparison: some order of the same rows
                std::sort(got.begin(), got.end());
                std::sort(want.begin(), want.end());
                ASSERT_EQ(got, want) << "rows " << n;
            }
        }
    }
}

TEST(GridSort, NumbersAndNulls) {
    VectorGridData g(6, 1);
    g.kinds[0] = 0;
    g.cells = {{u"10"}, {u"1.50"}, {u""}, {u"9"}, {u"1.5"}, {u"-3"}};
    g.nulls[2][0] = 1;
    g.Bind();
    int col = 0, up = 1, down = -1;
    auto texts = [&] {
        std::vector<std::u16string> got;
        for (int r = 0; r < 6; ++r) got.push_back(g.IsNull(r, 0) ? u"NULL" : S(g.GetText(r, 0)));
        return got;
    };
    // Ascending, "1.50" and "1.5" are equal and keep their order, and the NULL comes last.
    // Descending reverses every comparison, NULL included, while the tie still keeps its prior
    // order.
    g.Sort(&col, &up, 1);
    EXPECT_EQ(texts(), (std::vector<std::u16string>{u"-3", u"1.50", u"1.5", u"9", u"10", u"NULL"}));
    g.Sort(&col, &down, 1);
    EXPECT_EQ(texts(), (std::vector<std::u16string>{u"NULL", u"10", u"9", u"1.50", u"1.5", u"-3"}));
}

TEST(GridSort, LargeSortIsOneStepOfThreeRecords) {
    const int n = 100000;
    VectorGridData g(n, 1);
    g.kinds[0] = 0;
    std::mt19937 rng(5);
    for (int r = 0; r < n; ++r)
        g.cells[static_cast<size_t>(r)][0] = VectorGridData::Num(static_cast<int>(rng() % 50000));
    g.Bind();
    // Row 3 is edited before sorting, so it carries updated and modified flags, and the cursor
    // sits on row 10.
    g.SetText(3, 0, u"77", -1);
    g.SetCursor(10, 0);
    std::vector<int> before = Ids(g);
    int col = 0, dir = 1;
    g.Sort(&col, &dir, 1);
    std::vector<int> after = Ids(g);
    int records = 0;
    // The whole sort is one undo step, and walking its records through next counts 3.
    for (UndoRecord* r = g.GetUndoBuffer()->TopStep(); r; r = r->next) ++records;
    EXPECT_EQ(records, 3);
    // The cursor stays on row 10, even though the rows under it moved.
    EXPECT_EQ(g.m_curRow, 10);
    for (int r = 1; r < n; ++r)
        ASSERT_LE(std::stoi(std::string(Ascii(S(g.GetText(r - 1, 0))))),
                  std::stoi(Ascii(S(g.GetText(r, 0)))));
    int moved = 0;
    for (int r = 0; r < n; ++r)
        if (g.Row(r)->id == 3) {
            moved = r;
            // The flags follow the row with id 3 to its new position.
            EXPECT_TRUE(g.IsUpdatedRow(r));
            EXPECT_TRUE(g.IsCellModified(r, 0));
        }
    EXPECT_EQ(S(g.GetText(moved, 0)), u"77");
    g.Undo();
    EXPECT_EQ(Ids(g), before);
    // Undoing the sort restores the original order but not the earlier edit, which lives in its
    // own step. Redo restores the sorted order, and the updated count stays at 1.
    EXPECT_EQ(S(g.GetText(3, 0)), u"77");
    g.Redo();
    EXPECT_EQ(Ids(g), after);
    EXPECT_EQ(g.m_updatedCount, 1);
}

TEST(GridSort, ModelsWithoutSwapStayAndReturn) {
    CStrGridData s;
    s.AllocArrays(3, 1);
    s.m_editable = 1;
    s.m_colEditable[0] = 1;
    s.SetText(0, 0, u"b", -1);
    s.SetText(1, 0, u"a", -1);
    s.SetText(2, 0, u"c", -1);
    int col = 0, dir = 1;
    // CStrGridData rows stay in their order after Sort. A default CGridData is only expected to
    // return.
    s.Sort(&col, &dir, 1);
    EXPECT_EQ(S(s.GetText(0, 0)), u"b");
    EXPECT_EQ(S(s.GetText(1, 0)), u"a");
    CGridData dummy;
    dummy.Sort(&col, &dir, 1);
}

TEST(GridSort, FilteredSortKeepsMatchedRows) {
    VectorGridData g(30, 2);
    g.kinds[1] = 0;
    std::mt19937 rng(3);
    for (int r = 0; r < 30; ++r) {
        g.cells[static_cast<size_t>(r)][0] = r % 3 == 0 ? u"keep" : u"drop";
        g.cells[static_cast<size_t>(r)][1] = VectorGridData::Num(static_cast<int>(rng() % 100));
    }
    g.Bind();
    int count = 0;
    CString err;
    // Rows 0, 3, …, 27 hold "keep", so the filter matches 10 of the 30 rows.
    ASSERT_EQ(g.SetFilter(0, u"keep", 1, 1, 0, &count, &err, 1), 0);
    EXPECT_EQ(count, 10);
    CGridData_Filter* f = g.m_filter;
    auto check = [&] {
        ASSERT_EQ(f->GetRowCount(), 10);
        for (int r = 0; r < 10; ++r) EXPECT_EQ(S(f->GetText(r, 0)), u"keep");
    };
    int col = 1, dir = -1;
    // Sorting descending through the filter view reorders only the matched rows. Undo and Redo
    // through the view keep the same 10 rows, and Redo brings back the descending order.
    f->Sort(&col, &dir, 1);
    check();
    for (int r = 1; r < 10; ++r)
        EXPECT_GE(std::stoi(Ascii(S(f->GetText(r - 1, 1)))), std::stoi(Ascii(S(f->GetText(r, 1)))));
    f->Undo();
    check();
    f->Redo();
    check();
    for (int r = 1; r < 10; ++r)
        EXPECT_GE(std::stoi(Ascii(S(f->GetText(r - 1, 1)))), std::stoi(Ascii(S(f->GetText(r, 1)))));
}

// A text key first and short decimals with NULLs after it (the keys that fold
// into one integer per row), and a text key alone, in every direction: the
// same order as the reference, ties included.
TEST(GridSort, TextThenDecimalsMatchStableSortReference) {
    std::mt19937 rng(4711);
    for (int n : {2, 13, 500, 2500}) {
        for (int dirs_kind = 0; dirs_kind < 4; ++dirs_kind) {
            VectorGridData g;
            FillRandom(g, rng, n);
            int cols[3] = {1, 2, 1};
            // The bits of dirs_kind give every direction pair for text then decimals. Kind 3 sorts
            // by the text key alone, and FillRandom's default leaves out the cyclic values, so the
            // orders must match exactly.
            int dirs[3] = {dirs_kind & 1 ? -1 : 1, dirs_kind & 2 ? -1 : 1, 1};
            int keys = dirs_kind == 3 ? 1 : 2;
            std::vector<int> want = ReferenceSort(g, cols, dirs, keys);
            g.Sort(cols, dirs, keys);
            ASSERT_EQ(Ids(g), want) << "rows " << n << " directions " << dirs_kind;
        }
    }
}
