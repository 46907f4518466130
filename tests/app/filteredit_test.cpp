// The login filter box: its history file read and written back, and the
// order of its entries.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <afxwin.h>

#include "app/dialogs/filteredit.h"
#include "testing/driver.h"
#include "tests/base/filefault.h"

namespace {

namespace fs = std::filesystem;

// Each UTF-16 unit becomes two bytes, low byte first, with no byte-order mark; u"a" (0x0061) gives
// "a\0", and a surrogate pair such as 𠮷 stays as two units, four bytes.
std::string Utf16Le(const std::u16string& text) {
    std::string out;
    for (char16_t c : text) {
        out += static_cast<char>(c & 0xFF);
        out += static_cast<char>(c >> 8);
    }
    return out;
}

// Each test gets a fresh temporary directory holding the history file and a top-level parent
// window; the box under test is created on demand, so a test can read the file before the box
// exists and after it is destroyed.
class FilterBoxTest : public ::testing::Test {
public:
    fs::path dir, file;
    CWnd parent;
    CFilterEditCtrl box;
    void SetUp() override {
        tvtest::Init();
        // mkdtemp rewrites the XXXXXX in place, so the template must be a writable array, not a
        // string literal.
        char tmpl[] = "/tmp/tavrelix-filter-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        file = dir / "login_filter.txt";
        ASSERT_TRUE(parent.CreateEx(0, nullptr, u"parent", WS_OVERLAPPED | WS_VISIBLE, 0, 0, 300, 200,
                                    nullptr, nullptr));
    }
    // The box is destroyed before the directory is removed, so anything it writes on destruction
    // lands before the removal; many tests have already destroyed it, hence the handle check.
    void TearDown() override {
        if (box.m_hWnd) box.DestroyWindow();
        parent.DestroyWindow();
        fs::remove_all(dir);
    }
    // Binary mode keeps each '\n' byte as written; the temporary stream is flushed and closed at
    // the end of the statement.
    void WriteFile(const std::u16string& text) { std::ofstream(file, std::ios::binary) << Utf16Le(text); }
    std::string ReadFile() {
        std::ifstream in(file, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    // A failed ASSERT here only leaves this helper; the test calling it goes on.
    void Create() {
        ASSERT_TRUE(box.Create(Utf8ToWide(file.c_str()).c_str(), CRect(0, 0, 120, 100), &parent));
    }
    std::vector<std::u16string> Entries() {
        std::vector<std::u16string> out;
        for (int i = 0; i < box.GetCount(); ++i) {
            CString s;
            box.GetLBText(i, s);
            out.emplace_back(s);
        }
        return out;
    }
};

TEST_F(FilterBoxTest, TwentyFiveLinesShowAndTwentyAreWrittenBackAfterAChange) {
    std::u16string text;
    for (int i = 0; i < 25; ++i) text += u"p" + Utf8ToWide(std::to_string(i).c_str()) + u"\n";
    WriteFile(text);
    Create();
    EXPECT_EQ(box.GetCount(), 25);
    EXPECT_EQ(box.GetDlgCtrlID(), 203);
    // Unchanged: nothing is written.
    box.DestroyWindow();
    // Identical bytes show the file was not rewritten when nothing changed.
    EXPECT_EQ(ReadFile(), Utf16Le(text));
    Create();
    box.SetWindowText(u"new");
    box.AddCurrentText();
    // 25 read, one added, 20 kept: the added text on top, then p0 to p18.
    EXPECT_EQ(box.GetCount(), 20);
    box.DestroyWindow();
    std::u16string expected = u"new\n";
    // 1 + 19 = 20 lines; p19 to p24 are dropped.
    for (int i = 0; i < 19; ++i) expected += u"p" + Utf8ToWide(std::to_string(i).c_str()) + u"\n";
    // UTF-16LE, no byte-order mark, LF alone.
    EXPECT_EQ(ReadFile(), Utf16Le(expected));
}

TEST_F(FilterBoxTest, BlankLinesAreSkippedTrailingBlanksCutLeadingKept) {
    // Cases in order: a line of spaces only, leading spaces, CRLF with trailing spaces, an empty
    // line, an overlong line, and a last line with no newline that ends in a surrogate pair.
    WriteFile(u"   \n  lead\r\ntrail   \r\n\n" + std::u16string(300, u'x') + u"\nlast 𠮷");
    Create();
    // A 300-unit line arrives in pieces of 1023 at most; it is longer than an entry may be.
    EXPECT_EQ(Entries(), (std::vector<std::u16string>{u"  lead", u"trail", u"last 𠮷"}));
}

TEST_F(FilterBoxTest, AnExistingTextMovesToTheTopAndRemovalTakesOne) {
    WriteFile(u"a\nb\nc\n");
    Create();
    box.SetWindowText(u"c");
    box.AddCurrentText();
    EXPECT_EQ(Entries(), (std::vector<std::u16string>{u"c", u"a", u"b"}));
    EXPECT_EQ(box.GetCurSel(), 0);
    // A case-differing text matches nothing, so the count stays 3.
    box.RemoveEntry(u"A"); // case counts
    EXPECT_EQ(Entries().size(), 3u);
    box.RemoveEntry(u"a");
    EXPECT_EQ(Entries(), (std::vector<std::u16string>{u"c", u"b"}));
}

// With no entries at all, destruction still leaves the file, holding zero bytes.
TEST_F(FilterBoxTest, AddingAnEmptyTextStillWritesTheFile) {
    Create();
    box.SetWindowText(u"");
    box.AddCurrentText();
    EXPECT_EQ(box.GetCount(), 0);
    box.DestroyWindow();
    EXPECT_TRUE(fs::exists(file));
    EXPECT_EQ(ReadFile(), "");
}

// A history that cannot be written (the disk is full) keeps the one there
// was, whole, and leaves nothing beside it.
TEST_F(FilterBoxTest, AHistoryThatCannotBeWrittenKeepsTheOldOne) {
    std::u16string text;
    for (int i = 0; i < 20; ++i) text += u"接続パターン" + Utf8ToWide(std::to_string(i).c_str()) + u"\n";
    WriteFile(text);
    Create();
    box.SetWindowText(u"新しいパターン");
    box.AddCurrentText();
    // The queued IDOK answers the one error box expected below.
    tvtest::ClearBoxes();
    tvtest::AnswerBox(IDOK);
    {
        // The size limit holds only inside this scope; the box is destroyed inside it so its write
        // fails, and the reads after it run without the limit.
        filefault::FileSizeLimit disk(64);
        ASSERT_TRUE(disk.active());
        box.DestroyWindow();
    }
    EXPECT_EQ(ReadFile(), Utf16Le(text));
    // No temporary or partial file is left next to the history.
    EXPECT_EQ(filefault::Names(dir), std::set<std::string>{"login_filter.txt"});
    // Said in an error box: what could not be saved, and why.
    ASSERT_EQ(tvtest::Boxes().size(), 1u);
    EXPECT_EQ(tvtest::Boxes()[0].caption, u"Error");
    EXPECT_EQ(tvtest::Boxes()[0].text, u"ログインフィルタの履歴を保存できません(ファイル名:" +
                                           Utf8ToWide(file.c_str()) +
                                           u")\nファイルの大きさの上限を超えました");
    // 0xF0 covers the message-box icon bits.
    EXPECT_EQ(tvtest::Boxes()[0].flags & 0xF0u, static_cast<UINT>(MB_ICONERROR));
    tvtest::ClearBoxes();

    // Written, it is the new history whole.
    Create();
    box.SetWindowText(u"x");
    box.AddCurrentText();
    box.DestroyWindow();
    EXPECT_TRUE(tvtest::Boxes().empty());
    EXPECT_EQ(ReadFile().substr(0, 4), Utf16Le(u"x\n"));
    // The new list is x plus the first 19 old lines: the old size, less 接続パターン19\n, plus 4 bytes
    // for x\n (two units).
    EXPECT_EQ(ReadFile().size(), Utf16Le(text).size() - Utf16Le(u"接続パターン19\n").size() + 4);
    EXPECT_EQ(filefault::Names(dir), std::set<std::string>{"login_filter.txt"});
}

// The text set stays in the box; only GetFilterText reports it empty while the box is hidden.
TEST_F(FilterBoxTest, TheFilterTextIsEmptyWhileTheBoxIsHidden) {
    Create();
    box.SetWindowText(u"abc");
    EXPECT_EQ(std::u16string(box.GetFilterText()), u"abc");
    box.ShowWindow(SW_HIDE);
    EXPECT_TRUE(box.GetFilterText().IsEmpty());
}

} // namespace
