/*
 * Checks the grid model's editing and export paths against fixed expectations. It covers case and
 * width conversion with their undo steps, sequence input, and statistics over a selected range. It
 * also checks thousands formatting, byte-exact file export in several encodings, line ends and
 * quoting modes, and how an export that fails leaves the existing file. Each test builds its own
 * VectorGridData and calls Bind before use. Export tests write into a TempDir that is deleted
 * afterwards.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#include "testmodel.h"
#include "tests/base/filefault.h"

namespace {

// Turns a null pointer from GetText into an empty string, so it can be compared like any other
// result.
std::u16string S(const char16_t* s) {
    return s ? std::u16string(s) : std::u16string();
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Widens each byte to one UTF-16 unit, which is only right for ASCII text, such as the /tmp paths
// these tests build.
std::u16string U(const std::string& s) {
    return std::u16string(s.begin(), s.end());
}

// Creates a fresh directory from the mkdtemp pattern and removes it, with everything in it,
// through rm -rf when destroyed.
struct TempDir {
    std::string path;
    TempDir() {
        char tmpl[] = "/tmp/gridtestXXXXXX";
        path = mkdtemp(tmpl);
    }
    ~TempDir() { std::system(("rm -rf " + path).c_str()); }
    std::string File(const char* name) const { return path + "/" + name; }
};

} // namespace

// The conversions return how many cells they changed. A run that changes nothing records no undo
// step, while the two lowered cells return together in a single Undo.
TEST(GridProcess, UnchangedCellsLeaveNoStep) {
    VectorGridData g(3, 2);
    g.cells[0][0] = u"ABC";
    g.cells[1][0] = u"DEF";
    g.Bind();
    g.m_sel1 = POINT{0, 0};
    g.m_sel2 = POINT{0, 1};
    EXPECT_EQ(g.ToUpper(), 0);
    EXPECT_FALSE(g.CanUndo());
    EXPECT_EQ(g.ToLower(), 2);
    EXPECT_EQ(S(g.GetText(1, 0)), u"def");
    EXPECT_EQ(g.Undo(), 0);
    EXPECT_EQ(S(g.GetText(0, 0)), u"ABC");
    EXPECT_EQ(S(g.GetText(1, 0)), u"DEF");
    EXPECT_FALSE(g.CanUndo());
    // Width conversions through the same path.
    g.cells[2][1] = u"ＡＢ１";
    // With the selection's row set to -1, the width conversions act on the cursor cell (2,1)
    // alone, so each one reports 1.
    g.m_sel1 = POINT{0, -1};
    g.SetCursor(2, 1);
    EXPECT_EQ(g.ToHankaku(1, 1), 1);
    EXPECT_EQ(S(g.GetText(2, 1)), u"AB1");
    EXPECT_EQ(g.ToZenkaku(1, 1), 1);
    EXPECT_EQ(S(g.GetText(2, 1)), u"ＡＢ１");
}

// Column 1 is skipped without using up a step: columns 0, 2 and 3 get 10, 15 and 20, and column 1
// keeps its default "0-1".
TEST(GridProcess, InputSequenceSkipsReadOnlyAndStopsBeforeOverflow) {
    VectorGridData g(2, 4);
    g.Bind();
    g.m_colFlags[1] = 0; // read-only column
    g.m_sel1 = POINT{0, 0};
    g.m_sel2 = POINT{3, 0};
    g.InputSequence(10, 5);
    EXPECT_EQ(S(g.GetText(0, 0)), u"10");
    EXPECT_EQ(S(g.GetText(0, 1)), u"0-1");
    EXPECT_EQ(S(g.GetText(0, 2)), u"15");
    EXPECT_EQ(S(g.GetText(0, 3)), u"20");
    g.m_sel1 = POINT{0, 1};
    g.m_sel2 = POINT{3, 1};
    // The first cell gets INT64_MAX-5 = 9223372036854775802. Adding 10 would overflow, so columns
    // 2 and 3 keep their default texts.
    g.InputSequence(INT64_MAX - 5, 10);
    EXPECT_EQ(S(g.GetText(1, 0)), u"9223372036854775802");
    EXPECT_EQ(S(g.GetText(1, 2)), u"1-2");
    EXPECT_EQ(S(g.GetText(1, 3)), u"1-3");
    // Read-only model or cursor outside: nothing.
    CGridData dummy;
    EXPECT_EQ(dummy.ToUpper(), 0);
}

TEST(GridProcess, Statistics) {
    // Column 0 becomes numeric through kinds[0] = 0. The NULL in row 3 is left out of the average,
    // (1+2+4)/3 = 2.33, shown as 2.3. The row count still includes it, giving 4, and swapping the
    // corners leaves the sum at 7.
    VectorGridData g(4, 2);
    g.kinds[0] = 0;
    g.cells[0][0] = u"1";
    g.cells[1][0] = u"2";
    g.cells[2][0] = u"4";
    g.nulls[3][0] = 1;
    g.cells[0][1] = u"pear";
    g.cells[1][1] = u"apple";
    g.cells[2][1] = u"zoo";
    g.nulls[3][1] = 1;
    g.Bind();
    POINT a{0, 0}, b{0, 3};
    EXPECT_EQ(S(g.GetCalcText(GRID_CALC_AVG, a, b)), u"平均:2.3");
    EXPECT_EQ(S(g.GetCalcText(GRID_CALC_SUM, b, a)), u"合計:7");
    EXPECT_EQ(S(g.GetCalcText(GRID_CALC_MIN, a, b)), u"最小値:1");
    EXPECT_EQ(S(g.GetCalcText(GRID_CALC_ROWS, a, b)), u"行数:4");
    g.cells[0][0] = u"-5";
    g.cells[1][0] = u"-2";
    g.cells[2][0] = u"-1234567";
    POINT cell{};
    int dec = 0;
    // Over rows 0 and 1, the maximum of -5 and -2 is -2, and cell receives row 1, where that value
    // was found.
    EXPECT_EQ(g.GetCalcValue(GRID_CALC_MAX, a, POINT{0, 1}, &cell, &dec), -2);
    EXPECT_EQ(cell.y, 1);
    EXPECT_EQ(S(g.GetCalcText(GRID_CALC_MAX, a, POINT{0, 1})), u"最大値:-2");
    EXPECT_EQ(S(g.GetCalcText(GRID_CALC_MIN, a, b)), u"最小値:-1,234,567");
    g.cells[0][0] = u"1.25";
    // 1.25 + (-2) = -0.75, keeping the decimals the input carried.
    EXPECT_EQ(S(g.GetCalcText(GRID_CALC_SUM, a, POINT{0, 1})), u"合計:-0.75");
    // Text columns: only maximum and minimum, by units.
    POINT t1{1, 0}, t2{1, 3};
    // Text columns are compared by UTF-16 units, and a sum over them gives empty text.
    EXPECT_EQ(S(g.GetCalcText(GRID_CALC_MAX, t1, t2)), u"最大値:zoo");
    EXPECT_EQ(S(g.GetCalcText(GRID_CALC_MIN, t1, t2)), u"最小値:apple");
    EXPECT_EQ(S(g.GetCalcText(GRID_CALC_SUM, t1, t2)), u"");
    // Only NULLs: nothing to show.
    EXPECT_EQ(S(g.GetCalcText(GRID_CALC_SUM, POINT{0, 3}, POINT{0, 3})), u"");
}

TEST(GridProcess, FormatThousands) {
    // With a null string, the double is formatted to the given number of decimals. With a string,
    // its own digits are grouped as written, and its sign and fraction are kept.
    EXPECT_EQ(S(CGridData::FormatThousands(1234567.5, 1, nullptr)), u"1,234,567.5");
    EXPECT_EQ(S(CGridData::FormatThousands(-1234, 0, nullptr)), u"-1,234");
    EXPECT_EQ(S(CGridData::FormatThousands(0, 0, u"-123.4567")), u"-123.4567");
    EXPECT_EQ(S(CGridData::FormatThousands(0, 0, u"1000000")), u"1,000,000");
    EXPECT_EQ(S(CGridData::FormatThousands(0, 2, nullptr)), u"0.00");
}

namespace {

// Returns a heap model that the caller owns. Its cells hold an embedded quote, a NULL, and
// non-ASCII text.
VectorGridData* ExportModel() {
    auto* g = new VectorGridData(2, 2);
    g->cells[0][0] = u"a\"b";
    g->nulls[0][1] = 1;
    g->cells[1][0] = u"日本";
    g->cells[1][1] = u"x";
    g->Bind();
    return g;
}

} // namespace

TEST(GridExport, GoldenBytes) {
    TempDir dir;
    std::unique_ptr<VectorGridData> g(ExportModel());
    CString err;
    std::string f = dir.File("out.csv");
    std::u16string path = U(f);
    // The three flags after the line end are traced from the outputs: separator (0 comma, 1 TAB),
    // header row, and quoting of every field. The NULL cell is written empty and unquoted even
    // when quoting is on.
    ASSERT_EQ(g->ExportToFile(path.c_str(), CHARCODE_UTF8_NOSIG, LINE_END_CRLF, 0, 1, 1, &err), 1);
    EXPECT_EQ(ReadFile(f), "\"c0\",\"c1\"\r\n\"a\"\"b\",\r\n\"\xE6\x97\xA5\xE6\x9C\xAC\",\"x\"\r\n");
    ASSERT_EQ(g->ExportToFile(path.c_str(), CHARCODE_UTF8, LINE_END_LF, 1, 0, 0, &err), 1);
    EXPECT_EQ(ReadFile(f), "\xEF\xBB\xBF"
                           "a\"b\t\n\xE6\x97\xA5\xE6\x9C\xAC\tx\n");
    ASSERT_EQ(g->ExportToFile(path.c_str(), CHARCODE_SJIS, LINE_END_CR, 0, 0, 1, &err), 1);
    EXPECT_EQ(ReadFile(f), "\"a\"\"b\",\r\"\x93\xFA\x96\x7B\",\"x\"\r");
    ASSERT_EQ(g->ExportToFile(path.c_str(), CHARCODE_UNICODE_NOSIG, LINE_END_LF, 1, 1, 0, &err), 1);
    std::u16string want = u"c0\tc1\na\"b\t\n日本\tx\n";
    // UTF-16 without a signature is compared as the raw code units in native byte order.
    EXPECT_EQ(ReadFile(f), std::string(reinterpret_cast<const char*>(want.data()), want.size() * 2));
}

TEST(GridExport, Failures) {
    TempDir dir;
    std::unique_ptr<VectorGridData> g(ExportModel());
    CString err;
    std::u16string missing = U(dir.File("no/such.csv"));
    // A directory that does not exist gives 0, with an error that names the path.
    EXPECT_EQ(g->ExportToFile(missing.c_str(), CHARCODE_UTF8, LINE_END_CRLF, 0, 1, 1, &err), 0);
    EXPECT_EQ(S(err), u"Error: File can not open (" + missing + u")");

    std::string keep = dir.File("keep.txt");
    {
        std::ofstream out(keep);
        out << "precious";
    }
    std::u16string keepPath = U(keep);
    // Separator value 2 is refused, and the existing file keeps its bytes.
    EXPECT_EQ(g->ExportToFile(keepPath.c_str(), CHARCODE_UTF8, LINE_END_CRLF, 2, 1, 1, &err), 0);
    EXPECT_EQ(ReadFile(keep), "precious");

    err.Empty();
    EXPECT_EQ(g->ExportToFile(u"/dev/full", CHARCODE_UTF8, LINE_END_CRLF, 0, 1, 1, &err), 0);
    EXPECT_NE(S(err).find(u"/dev/full"), std::u16string::npos);

    g->cells[1][1] = u"a\U0001F600b";
    int replaced = -1;
    std::u16string path = U(dir.File("sjis.csv"));
    // A character with no code in the target set does not fail the export. It is counted in
    // replaced, here 1.
    EXPECT_EQ(g->ExportToFile(path.c_str(), CHARCODE_SJIS, LINE_END_CRLF, 0, 0, 0, &err, &replaced), 1);
    EXPECT_EQ(replaced, 1);
}

// An export that fails part of the way (the disk fills) leaves the file the
// user agreed to overwrite as it was, and nothing of the new one; the error
// names the file. One that succeeds replaces the old file whole.
TEST(GridExport, AFailedExportKeepsTheOldFileAndLeavesNoPart) {
    TempDir dir;
    VectorGridData g(4000, 5); // some 100 KB of fields
    for (auto& row : g.cells)
        for (auto& cell : row) cell += u"データ";
    g.Bind();
    const std::string file = dir.File("out.csv");
    std::string old;
    // Old content is built from numbered lines and cut to exactly 8893 bytes, so that every byte
    // of it is checked afterwards.
    for (int i = 0; old.size() < 8893; ++i) old += "old," + std::to_string(i) + "\r\n";
    old.resize(8893);
    std::ofstream(file, std::ios::binary) << old;
    const std::u16string path = U(file);
    CString err;
    for (CharCode code : {CHARCODE_UTF8_NOSIG, CHARCODE_SJIS, CHARCODE_UNICODE}) {
        // The size cap applies only while disk is alive. The limit is set to 65536 bytes, well
        // below the size of the full export.
        filefault::FileSizeLimit disk(65536);
        ASSERT_TRUE(disk.active());
        EXPECT_EQ(g.ExportToFile(path.c_str(), code, LINE_END_CRLF, 0, 1, 1, &err), 0) << code;
        // The file named, and why: the size the system allows was reached.
        EXPECT_EQ(S(err), u"Error: File can not write (" + path + u")\nファイルの大きさの上限を超えました");
        EXPECT_EQ(ReadFile(file), old) << code;
        // Only out.csv remains in the directory, so no partial or temporary file is left behind.
        EXPECT_EQ(filefault::Names(dir.path), std::set<std::string>{"out.csv"}) << code;
    }
    // A short export that fails only in its last, flushed buffer.
    VectorGridData small(20, 2);
    small.Bind();
    {
        // With a 64-byte cap, the small export runs past the limit only when its last buffer is
        // flushed, and it still fails cleanly.
        filefault::FileSizeLimit disk(64);
        EXPECT_EQ(small.ExportToFile(path.c_str(), CHARCODE_UTF8_NOSIG, LINE_END_LF, 0, 0, 0, &err), 0);
        EXPECT_EQ(S(err), u"Error: File can not write (" + path + u")\nファイルの大きさの上限を超えました");
    }
    EXPECT_EQ(ReadFile(file), old);
    EXPECT_EQ(filefault::Names(dir.path), std::set<std::string>{"out.csv"});

    // Without a cap, the same export replaces the old file whole, writing one "r-0,r-1" line per
    // row with LF endings, no header and no quotes.
    ASSERT_EQ(small.ExportToFile(path.c_str(), CHARCODE_UTF8_NOSIG, LINE_END_LF, 0, 0, 0, &err), 1);
    std::string want;
    for (int r = 0; r < 20; ++r) want += std::to_string(r) + "-0," + std::to_string(r) + "-1\n";
    EXPECT_EQ(ReadFile(file), want);
    EXPECT_EQ(filefault::Names(dir.path), std::set<std::string>{"out.csv"});
}
