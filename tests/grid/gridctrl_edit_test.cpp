// In-place editing with the cell editor, the edit commands and the clipboard.
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "editor/editctrl.h"
#include "grid/gridswap.h"
#include "gridwnd_fixture.h"
#include "testing/driver.h"
#include "win32/ime_composition.h"
#include "testmodel.h"
#include "win32/ime.h"

namespace {

// Refuses the text "bad" with a message.
class RefusingModel : public VectorGridData {
public:
    using VectorGridData::VectorGridData;
    // Holds the message for the last refused write; an accepted write clears it, so
    // GetErrorMessage reports only the most recent SetText.
    std::u16string error;
    // Refuses a text that is exactly "bad", up to its terminator whatever length says, by
    // returning 1 without touching the cell; any other text, null included, goes on to the base
    // class.
    int SetText(int row, int col, const char16_t* text, int length) override {
        if (text && std::u16string(text) == u"bad") {
            error = u"値が不正です";
            return 1;
        }
        error.clear();
        return VectorGridData::SetText(row, col, text, length);
    }
    // The pointer points into error, so it stays valid only until the next SetText changes that
    // string.
    const char16_t* GetErrorMessage() override { return error.c_str(); }
    // A cell whose value was read cut: read-only, with a reason.
    POINT locked{-1, -1};
    // locked starts at {-1, -1}, so no cell matches until a test sets it; x is the column and y
    // the row.
    bool Locked(int row, int col) const { return row == locked.y && col == locked.x; }
    // The locked cell reports 0 here while every other cell keeps the base answer, so a grid
    // asking before an edit sees the refusal.
    int IsCellEditable(int row, int col) override {
        return Locked(row, col) ? 0 : VectorGridData::IsCellEditable(row, col);
    }
    // The reason is given only for the locked cell; any other cell gets an empty string.
    const char16_t* GetEditRefusal(int row, int col) override {
        return Locked(row, col) ? u"LONGデータを読み込めないため編集できません" : u"";
    }
    // Marks only the locked cell as holding a cut value, which is what makes a copy that covers it
    // raise its box.
    int IsValueCut(int row, int col) override { return Locked(row, col) ? 1 : 0; }
};

// Reads the clipboard's UTF-16 text, returning "<closed>" when the clipboard cannot be opened and
// an empty string when it holds no Unicode text; the text is copied out before the block is
// unlocked and the clipboard closed.
std::u16string ClipText() {
    std::u16string out;
    if (!OpenClipboard(nullptr)) return u"<closed>";
    if (HANDLE h = GetClipboardData(CF_UNICODETEXT)) {
        if (auto* p = static_cast<const char16_t*>(GlobalLock(h))) {
            out = p;
            GlobalUnlock(h);
        }
    }
    CloseClipboard();
    return out;
}

void PutClipText(const std::u16string& text) {
    // The text and its terminator, byte by byte.
    const auto* units = reinterpret_cast<const uint8_t*>(text.c_str());
    // Two bytes per UTF-16 unit, with the +1 taking in the terminator: "ab" gives 6 bytes.
    std::vector<uint8_t> bytes(units, units + (text.size() + 1) * 2);
    // The buffer is handed over as the clipboard's only format.
    tvtest::SetClipboard({{CF_UNICODETEXT, bytes}});
}

// Each test gets a new top window, a 30-row by 6-column model whose cells read "row-col" unless
// set, and a grid created with control id 5 that shows that model and holds the focus.
class GridEditTest : public ::testing::Test {
protected:
    void SetUp() override {
        tvtest::Init();
        // Emptied here so that every count of boxes in a test starts from zero.
        tvtest::ClearBoxes();
        ASSERT_TRUE(parent_.MakeTop(900, 500));
        model_ = std::make_unique<RefusingModel>(30, 6);
        // cells is indexed row first, so Text(2, 1) reads "abc".
        model_->cells[2][1] = u"abc";
        model_->cells[4][2] = u"abcdef";
        // The model is bound before SetData hands it to the grid.
        model_->Bind();
        ASSERT_TRUE(grid_.CreateGrid(WS_CHILD | WS_VISIBLE, CRect(0, 0, 800, 400), &parent_, 5));
        SetUpGrid(grid_);
        grid_.SetData(model_.get());
        // Keys and typed text sent to the grid window rely on its having the focus.
        grid_.SetFocus();
        tvtest::Pump();
    }
    void TearDown() override {
        // The child grid is destroyed before its parent, and the pump delivers the messages this
        // sends.
        grid_.DestroyWindow();
        parent_.DestroyWindow();
        tvtest::Pump();
    }
    // Row first, then column, the opposite of Go.
    std::u16string Text(int row, int col) { return model_->GetText(row, col); }
    std::u16string EditorText() { return std::u16string(grid_.m_editData->GetAllText().GetString()); }
    // Column first, as in POINT{x, y}: Go(1, 2) puts the cursor on row 2, column 1.
    void Go(int col, int row) {
        grid_.MoveCursor(POINT{col, row}, 0, 0);
        tvtest::Pump();
    }
    // The editor window exists from the grid's creation on, not only while an edit is open.
    HWND Editor() { return grid_.m_editWnd->m_hWnd; }

    NoteParent parent_;
    std::unique_ptr<RefusingModel> model_;
    // Declared last, so it is destroyed before model_, whose raw pointer it is given in SetUp.
    CGridCtrl grid_;
};

} // namespace

// A typed character opens the editor with just that character in it, replacing the cell's text;
// Enter writes the cell, closes the editor, moves the cursor from row 2 to row 3 and gives the
// focus back to the grid.
TEST_F(GridEditTest, TypingReplacesTheTextAndEnterWritesAndMovesDown) {
    ASSERT_NE(grid_.m_editWnd, nullptr);
    EXPECT_EQ(GetWindowLongPtrW(Editor(), GWLP_ID), 2001);
    Go(1, 2);
    tvtest::Type(grid_.m_hWnd, u"x");
    tvtest::Pump();
    ASSERT_TRUE(grid_.IsCellEditorVisible());
    EXPECT_EQ(::GetFocus(), Editor());
    EXPECT_EQ(EditorText(), u"x");
    tvtest::Type(Editor(), u"y");
    tvtest::Key(Editor(), qtplatform::Key_Return);
    tvtest::Pump();
    EXPECT_FALSE(grid_.IsCellEditorVisible());
    EXPECT_EQ(Text(2, 1), u"xy");
    EXPECT_EQ(model_->m_curRow, 3);
    EXPECT_EQ(::GetFocus(), grid_.m_hWnd);
    // At least one, since the parent may be sent more than one change notice for the edit.
    EXPECT_GE(parent_.Count(GDN_DATACHANGED), 1);
}

TEST_F(GridEditTest, BackspaceOpensTheEditorEmptied) {
    Go(1, 2);
    tvtest::Key(grid_.m_hWnd, qtplatform::Key_Backspace);
    tvtest::Pump();
    ASSERT_TRUE(grid_.IsCellEditorVisible());
    EXPECT_EQ(EditorText(), u"");
    EXPECT_EQ(Text(2, 1), u"abc"); // nothing written yet
}

// Escape writes the typed text rather than dropping it, and unlike Enter leaves the cursor on row
// 2.
TEST_F(GridEditTest, EscWritesTheTypedText) {
    Go(1, 2);
    tvtest::Type(grid_.m_hWnd, u"q");
    tvtest::Pump();
    tvtest::Key(Editor(), qtplatform::Key_Escape);
    tvtest::Pump();
    EXPECT_FALSE(grid_.IsCellEditorVisible());
    EXPECT_EQ(Text(2, 1), u"q");
    EXPECT_EQ(model_->m_curRow, 2);
}

// The refused "bad" leaves "abc" in the cell and the cursor on row 2; the model's own message
// appears in one box captioned "Error".
TEST_F(GridEditTest, ARefusedTextShowsTheBoxAndTheCursorStays) {
    Go(1, 2);
    // The answer is queued before the action that raises the box.
    tvtest::AnswerBox(IDOK);
    tvtest::Type(grid_.m_hWnd, u"bad");
    tvtest::Pump();
    tvtest::Key(Editor(), qtplatform::Key_Return);
    tvtest::Pump();
    EXPECT_FALSE(grid_.IsCellEditorVisible());
    EXPECT_EQ(Text(2, 1), u"abc");
    EXPECT_EQ(model_->m_curRow, 2);
    ASSERT_EQ(tvtest::Boxes().size(), 1u);
    EXPECT_EQ(tvtest::Boxes()[0].caption, u"Error");
    EXPECT_EQ(tvtest::Boxes()[0].text, u"値が不正です");
    EXPECT_EQ(EditorText(), u""); // the text went with the edit
}

// A column limit of INT_MAX is loaded as -1, no limit at all, while a limit of 5 holds for a
// five-unit value such as "a\nb\nc".
TEST_F(GridEditTest, LimitsAndLineEndsOfTheLoadedText) {
    model_->maxLen[3] = INT_MAX;
    Go(3, 1);
    ASSERT_TRUE(grid_.StartEdit(0, 1));
    EXPECT_EQ(grid_.m_editData->m_limit, -1);
    grid_.EndEdit();
    // An LF value at its limit loads whole and stays LF.
    model_->maxLen[4] = 5;
    grid_.SetCellText(1, 4, u"a\nb\nc", -1);
    Go(4, 1);
    ASSERT_TRUE(grid_.StartEdit(0, 1));
    EXPECT_EQ(EditorText(), u"a\nb\nc");
    EXPECT_EQ(grid_.m_editData->m_limit, 5);
    grid_.m_editData->SetCaret(2, 1);
    // The text is already 5 units long, at its limit of 5, so this insert is turned away.
    grid_.m_editData->InsertText(u"Z"); // the limit holds for typing
    EXPECT_EQ(EditorText(), u"a\nb\nc");
    // Removing "c" brings the text down to 4 units, leaving room for one, and the caret is then
    // placed at the start of that now empty third line.
    grid_.m_editData->DeleteRange(EditPos{0, 2}, EditPos{1, 2}, 1);
    grid_.m_editData->SetCaret(2, 0);
    grid_.m_editData->InsertText(u"Z");
    // "a\nb\nZ" is 5 units, within the limit, and is written with its LF line ends as they are.
    EXPECT_EQ(grid_.EndEdit(), 1);
    EXPECT_EQ(Text(1, 4), u"a\nb\nZ");
    // Unchanged text is not written: the cell stays unmodified.
    Go(5, 6);
    ASSERT_TRUE(grid_.StartEdit(0, 1));
    EXPECT_EQ(grid_.EndEdit(), 1);
    EXPECT_FALSE(model_->IsCellModified(6, 5));
}

// Finishing a first edit of a row invalidates only a strip about one row high that reaches into
// the row header, where the updated mark is drawn, and the model records row 8 as updated.
TEST_F(GridEditTest, AFirstEditShowsTheUpdatedMarkWithoutAFullRepaint) {
    Go(1, 8);
    ASSERT_TRUE(grid_.StartEdit(0, 0)); // the grid keeps the focus (no corner repaint)
    grid_.m_editData->InsertText(u"!");
    tvtest::Pump();
    // Clears everything still waiting to be painted, so the update region read after EndEdit holds
    // only what EndEdit itself invalidated.
    ValidateRect(grid_.m_hWnd, nullptr);
    EXPECT_EQ(grid_.EndEdit(), 1);
    HRGN rgn = CreateRectRgn(0, 0, 0, 0);
    GetUpdateRgn(grid_.m_hWnd, rgn, FALSE);
    int mid = (grid_.GetCellRect(1, 8).top + grid_.GetCellRect(1, 8).bottom) / 2;
    // x = 2 and x = m_rowHeaderWidth - 3 both lie within the row header at the height of the
    // cell's middle.
    EXPECT_TRUE(PtInRegion(rgn, 2, mid));
    EXPECT_TRUE(PtInRegion(rgn, grid_.m_rowHeaderWidth - 3, mid));
    RECT box{};
    GetRgnBox(rgn, &box);
    DeleteObject(rgn);
    // The bound of a row height plus 4 leaves no room for a repaint of the whole grid.
    EXPECT_LE(box.bottom - box.top, grid_.m_rowHeight + 4);
    EXPECT_TRUE(model_->IsUpdatedRow(8));
}

TEST_F(GridEditTest, ADoubleClickPutsTheCaretWhereClicked) {
    Go(2, 4);
    ASSERT_TRUE(grid_.StartEdit(0, 1));
    CPoint between = grid_.m_editWnd->PosToPoint(EditPos{3, 0});
    grid_.m_editWnd->MapWindowPoints(&grid_, &between, 1);
    grid_.EndEdit();
    Go(0, 0);
    // Moves the clock on so that the two clicks below do not pair with any earlier click.
    tvtest::Advance(1000);
    // Two units below the caret's point, so the click lands inside the line rather than on its top
    // edge.
    tvtest::Click(grid_.m_hWnd, between.x, between.y + 2);
    tvtest::Click(grid_.m_hWnd, between.x, between.y + 2);
    tvtest::Pump();
    ASSERT_TRUE(grid_.IsCellEditorVisible());
    EXPECT_EQ(model_->m_curRow, 4);
    EXPECT_EQ(grid_.m_editData->GetCaret().col, 3);
    EXPECT_EQ(grid_.m_editData->GetCaret().line, 0);
}

// A committed composition is written by Enter like typed text, and the cursor moves down from row
// 2 to row 3.
TEST_F(GridEditTest, InputMethodCommitsAndDrops) {
    Go(1, 2);
    tvtest::ImePreedit(grid_.m_hWnd, u"にほんご");
    tvtest::ImeCommit(grid_.m_hWnd, u"日本語");
    tvtest::Key(::GetFocus(), qtplatform::Key_Return);
    tvtest::Pump();
    EXPECT_EQ(Text(2, 1), u"日本語");
    EXPECT_EQ(model_->m_curRow, 3);
    // A click while composing drops the composition: only the typed text is written.
    ASSERT_TRUE(grid_.StartEdit(0, 1));
    tvtest::Type(Editor(), u"k");
    tvtest::ImePreedit(Editor(), u"か");
    CRect other = grid_.GetCellRect(4, 10);
    // GetCellRect takes the column first, so this clicks column 4 of row 10 and moves the cursor
    // there.
    tvtest::Click(grid_.m_hWnd, other.left + 5, other.top + 4);
    tvtest::Pump();
    EXPECT_EQ(Text(3, 1), u"3-1k");
    EXPECT_EQ(model_->m_curRow, 10);
    const win32bk::ImeState* s = win32bk::GetImeState(Editor());
    ASSERT_NE(s, nullptr);
    // The click left the editor with no composition text.
    EXPECT_TRUE(win32bk::CurrentComposition(Editor()).text.empty());
    tvtest::ImeCommit(Editor(), u"か"); // the editor is closed: nothing reaches a cell
    tvtest::Pump();
    EXPECT_EQ(Text(3, 1), u"3-1k");
    EXPECT_FALSE(model_->IsCellModified(10, 4));
}

// Dropping the editor's composition closes and reopens its input context:
// afterwards the context is open or not as the input method had it, and an
// explicit close or open is what the context then reports.
TEST_F(GridEditTest, DroppingACompositionLeavesTheOpenStateAsItWas) {
    // Before any composition, the editor's input context reports the input method off.
    Go(1, 2);
    ASSERT_TRUE(grid_.StartEdit(0, 1));
    HWND e = Editor();
    HIMC imc = ImmGetContext(e);
    EXPECT_FALSE(ImmGetOpenStatus(imc));
    tvtest::ImePreedit(e, u"か");
    EXPECT_TRUE(ImmGetOpenStatus(imc)); // a composition is made with the input method on
    CRect other = grid_.GetCellRect(2, 5);
    tvtest::Click(grid_.m_hWnd, other.left + 5, other.top + 4);
    tvtest::Pump();
    ASSERT_FALSE(grid_.IsCellEditorVisible());
    EXPECT_FALSE(ImmGetOpenStatus(imc)) << "nobody turned it on";
    // Reported on by the input method, it stays on through the drop.
    ASSERT_TRUE(grid_.StartEdit(0, 1));
    tvtest::ImeSetOpen(e, true);
    tvtest::ImePreedit(e, u"き");
    ASSERT_TRUE(grid_.EndEdit());
    EXPECT_TRUE(ImmGetOpenStatus(imc));
    // The dropped composition never reached the cell, which keeps its loaded value.
    EXPECT_EQ(Text(5, 2), u"5-2");
    // After the drop, explicit closes and opens of the context are what it reports.
    ImmSetOpenStatus(imc, FALSE);
    EXPECT_FALSE(ImmGetOpenStatus(imc));
    ImmSetOpenStatus(imc, TRUE);
    EXPECT_TRUE(ImmGetOpenStatus(imc));
    // The test ends with the input method reported off again.
    tvtest::ImeSetOpen(e, false);
}

// With the cursor on column 2, row 3, the composition window is placed one pixel inside the cell's
// padding: a cell left of 100 with m_padLeft 3 gives x 104; the grid also has a font to offer the
// input method.
TEST_F(GridEditTest, TheCompositionPointFollowsTheCursorCell) {
    Go(2, 3);
    CRect r = grid_.GetCellRect(2, 3);
    POINT p = tvtest::ImeCompositionPoint(grid_.m_hWnd);
    EXPECT_EQ(p.x, r.left + grid_.m_padLeft + 1);
    EXPECT_EQ(p.y, r.top + grid_.m_padTop + 1);
    LOGFONTW lf{};
    EXPECT_TRUE(tvtest::ImeCompositionFont(grid_.m_hWnd, &lf));
}

TEST_F(GridEditTest, ShiftTabReleasedAtOnceStillMovesLeft) {
    Go(3, 5);
    ASSERT_TRUE(grid_.StartEdit(0, 1));
    HWND e = Editor();
    // Shift is released before the pump runs, so the move has to be taken from the Tab press
    // itself and not from the state of Shift afterwards.
    tvtest::KeyDown(e, qtplatform::Key_Shift, 1);
    tvtest::KeyDown(e, qtplatform::Key_Tab, 1);
    tvtest::KeyUp(e, qtplatform::Key_Tab, 1);
    tvtest::KeyUp(e, qtplatform::Key_Shift, 0);
    tvtest::Pump();
    EXPECT_FALSE(grid_.IsCellEditorVisible());
    // Shift+Tab writes and closes the editor and moves the cursor from column 3 to column 2 on the
    // same row.
    EXPECT_EQ(model_->m_curCol, 2);
    EXPECT_EQ(model_->m_curRow, 5);
}

TEST_F(GridEditTest, PasteCutAndDeleteOverASelectionAreOneUndoStepEach) {
    // The cursor and anchor sit on column 1, row 1 and the area reaches column 2, row 2: four
    // cells.
    grid_.SetSelectArea(POINT{1, 1}, POINT{1, 1}, POINT{2, 2});
    // Tabs part the columns and CRLF the rows, so "A" lands on row 1, column 1 and "D" on row 2,
    // column 2.
    PutClipText(u"A\tB\r\nC\tD\r\n");
    grid_.Paste();
    EXPECT_EQ(Text(1, 1), u"A");
    EXPECT_EQ(Text(2, 2), u"D");
    // One Undo puts back all four cells, so the paste was kept as a single step.
    grid_.Undo();
    EXPECT_EQ(Text(1, 1), u"1-1");
    EXPECT_EQ(Text(2, 2), u"2-2");

    grid_.SetSelectArea(POINT{1, 1}, POINT{1, 1}, POINT{2, 2});
    grid_.Cut();
    // The cut text follows the same layout, with the fixture's "abc" on row 2, column 1.
    EXPECT_EQ(ClipText(), u"1-1\t1-2\r\nabc\t2-2\r\n");
    EXPECT_EQ(Text(1, 2), u"");
    EXPECT_EQ(Text(2, 1), u"");
    grid_.Undo();
    EXPECT_EQ(Text(1, 2), u"1-2");
    EXPECT_EQ(Text(2, 1), u"abc");

    grid_.SetSelectArea(POINT{1, 1}, POINT{1, 1}, POINT{2, 2});
    // Delete over the selection also clears all four cells as one undo step.
    tvtest::Key(grid_.m_hWnd, qtplatform::Key_Delete);
    tvtest::Pump();
    EXPECT_EQ(Text(1, 1), u"");
    EXPECT_EQ(Text(2, 2), u"");
    grid_.Undo();
    EXPECT_EQ(Text(1, 1), u"1-1");
    EXPECT_EQ(Text(2, 2), u"2-2");
}

// Delete and Cut clear exactly the source cells dragged over, whichever top corner the drag starts
// from and whether or not the grid shows rows and columns exchanged through the wrapper.
TEST_F(GridEditTest, DeleteAndCutClearADraggedAreaWhicheverWayItWasDragged) {
    // The source's rows 1..2 by columns 1..3, dragged from either top corner;
    // swapped, the same cells are the wrapper's rows 1..3 by columns 1..2.
    const POINT topLeft{1, 1}, bottomRight{3, 2};
    const POINT topRight{3, 1}, bottomLeft{1, 2};
    for (int swapped = 0; swapped < 2; ++swapped)
        for (int rightToLeft = 0; rightToLeft < 2; ++rightToLeft) {
            SCOPED_TRACE(testing::Message() << "swapped " << swapped << ", right to left " << rightToLeft);
            VectorGridData src(6, 5);
            src.Bind();
            CGridData_SwapRowCol wrapper(&src);
            wrapper.ResetLayout();
            CGridData* shown = swapped ? static_cast<CGridData*>(&wrapper) : &src;
            // GRS_SWAPPED is taken out first and added back only for the swapped pass; the plain
            // style is put back at the end of each pass.
            uint32_t style = grid_.GetGridStyle() & ~static_cast<uint32_t>(GRS_SWAPPED);
            grid_.SetGridStyle(swapped ? style | GRS_SWAPPED : style, 0);
            grid_.SetData(shown);
            tvtest::Pump();
            auto inArea = [&](int r, int c) {
                return r >= topLeft.y && r <= bottomRight.y && c >= topLeft.x && c <= bottomRight.x;
            };
            auto drag = [&] {
                POINT from = rightToLeft ? topRight : topLeft, to = rightToLeft ? bottomLeft : bottomRight;
                // The wrapper's rows are the source's columns: its area is columns 1..2 by rows
                // 1..3, dragged from {2, 1} or {1, 1} to the opposite corner.
                if (swapped) { // the same source cells, shown exchanged
                    from = rightToLeft ? POINT{2, 1} : POINT{1, 1};
                    to = rightToLeft ? POINT{1, 3} : POINT{2, 3};
                }
                CPoint a = grid_.GetCellRect(from.x, from.y).CenterPoint();
                CPoint b = grid_.GetCellRect(to.x, to.y).CenterPoint();
                tvtest::Advance(1000); // a second press is no double click
                tvtest::MouseDown(grid_.m_hWnd, a.x, a.y);
                tvtest::MouseMove(grid_.m_hWnd, b.x, b.y);
                tvtest::MouseUp(grid_.m_hWnd, b.x, b.y);
                tvtest::Pump();
                ASSERT_TRUE(shown->HasSelection());
            };
            // Checks all 30 source cells, so a clear that reached past the area, or missed part of
            // it, fails here.
            auto expectCleared = [&](bool cleared) {
                for (int r = 0; r < 6; ++r)
                    for (int c = 0; c < 5; ++c) {
                        std::u16string want = cleared && inArea(r, c)
                                                  ? u""
                                                  : VectorGridData::Num(r) + u"-" + VectorGridData::Num(c);
                        EXPECT_EQ(std::u16string(src.GetText(r, c)), want) << r << "," << c;
                    }
            };
            drag();
            tvtest::Key(grid_.m_hWnd, qtplatform::Key_Delete);
            tvtest::Pump();
            expectCleared(true);
            // Undo has to bring back every cleared cell for the check that follows to pass.
            grid_.Undo();
            expectCleared(false);

            drag();
            grid_.Cut();
            tvtest::Pump();
            expectCleared(true);
            // The copied text follows the orientation shown: swapped it is three lines of two
            // values, otherwise two lines of three.
            EXPECT_EQ(ClipText(), swapped ? u"1-1\t2-1\r\n1-2\t2-2\r\n1-3\t2-3\r\n"
                                          : u"1-1\t1-2\t1-3\r\n2-1\t2-2\t2-3\r\n");
            grid_.Undo();
            expectCleared(false);
            // The fixture's model goes back into the grid before src and wrapper go out of scope,
            // so the grid never keeps a pointer to a destroyed model.
            grid_.SetData(model_.get());
            grid_.SetGridStyle(style, 0);
        }
}

// A paste with more lines than the rows left under the cursor is refused as a whole: Paste returns
// nonzero, one box is shown, no row is changed or added and nothing becomes undoable.
TEST_F(GridEditTest, APasteThatDoesNotFitIsRefusedWithABox) {
    // 30 rows: from row 25 only five lines find a row.
    Go(1, 25);
    std::u16string many;
    // 100000 lines against the 5 rows from 25 through 29.
    for (int i = 0; i < 100000; ++i) many += u"v\t" + VectorGridData::Num(i) + u"\r\n";
    PutClipText(many);
    tvtest::ClearBoxes();
    tvtest::AnswerBox(IDOK);
    EXPECT_NE(grid_.Paste(), 0);
    tvtest::Pump();
    ASSERT_EQ(tvtest::Boxes().size(), 1u);
    EXPECT_EQ(tvtest::Boxes()[0].caption, u"Error");
    EXPECT_EQ(tvtest::Boxes()[0].text,
              u"貼り付けるデータの行数が貼り付け先の行数を超えるため、貼り付けできません");
    for (int r = 25; r < 30; ++r) EXPECT_EQ(Text(r, 1), VectorGridData::Num(r) + u"-1");
    EXPECT_EQ(model_->GetRowCount(), 30);
    EXPECT_FALSE(model_->CanUndo());
    // What fits is pasted without a word.
    tvtest::ClearBoxes();
    // Exactly five lines fill rows 25 to 29 and Paste returns 0 with no box.
    PutClipText(u"a\r\nb\r\nc\r\nd\r\ne\r\n");
    EXPECT_EQ(grid_.Paste(), 0);
    tvtest::Pump();
    EXPECT_TRUE(tvtest::Boxes().empty());
    EXPECT_EQ(Text(25, 1), u"a");
    EXPECT_EQ(Text(29, 1), u"e");
}

// Every way a user changes a cell says why a cell whose value was read cut
// cannot be changed, and changes nothing of it; a paste or a conversion over
// it changes no other cell either.
TEST_F(GridEditTest, ACellReadCutRefusesEveryEditWithItsReason) {
    // Column 4, row 7 is the cell read cut.
    model_->locked = POINT{4, 7};
    const std::u16string why = u"LONGデータを読み込めないため編集できません";
    // A copy takes the value as held and says once that it is cut: pasted
    // elsewhere it would be saved so. A copy without it says nothing.
    for (const bool withCut : {true, false}) {
        SCOPED_TRACE(withCut ? "copy with the cut value" : "copy without it");
        tvtest::ClearBoxes();
        tvtest::AnswerBox(IDOK);
        // The area is columns 3..5 of rows 6..7 when it covers the cut cell and column 3 alone
        // when it does not.
        grid_.SetSelectArea(POINT{3, 6}, POINT{3, 6}, POINT{withCut ? 5 : 3, 7});
        grid_.CopyToClipboard(2); // Ctrl+C: the cells' texts, tab between
        tvtest::Pump();
        EXPECT_EQ(ClipText(), withCut ? u"6-3\t6-4\t6-5\r\n7-3\t7-4\t7-5\r\n" : u"6-3\r\n7-3\r\n");
        if (withCut) {
            ASSERT_EQ(tvtest::Boxes().size(), 1u);
            // One box for the copy, not one per cut value.
            EXPECT_EQ(tvtest::Boxes()[0].text,
                      u"読み込みで切り捨てられた値が1件あり，切り捨てられたままコピーしました");
        } else {
            EXPECT_TRUE(tvtest::Boxes().empty());
        }
    }
    const struct {
        const char* what;
        std::function<void()> act;
        // Each entry is one way of trying to change the cut cell, with the cursor placed on it
        // first.
        bool boxed; // the grid says it; else the model keeps it for its owner
    } attempts[] = {
        {"F2", [&] { tvtest::Key(grid_.m_hWnd, qtplatform::Key_F1 + 1); }, true},
        {"typing", [&] { tvtest::Type(grid_.m_hWnd, u"X"); }, true},
        {"Delete", [&] { tvtest::Key(grid_.m_hWnd, qtplatform::Key_Delete); }, true},
        {"double click",
         [&] {
             CRect r = grid_.GetCellRect(4, 7);
             grid_.SendMessage(WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(r.left + 3, r.top + 3));
         },
         true},
        {"paste",
         [&] {
             // Five values from column 0 of row 7 reach columns 0 to 4, the cut cell included;
             // column 0 staying "7-0" shows the paste was refused as a whole.
             PutClipText(u"p\tq\tr\ts\tt");
             grid_.MoveCursor(POINT{0, 7}, 0, 0);
             grid_.Paste();
         },
         true},
        {"replace", [&] { grid_.Replace(u"7-4", u"x", 1, 1, 1, 0, 0, 0, nullptr, nullptr); }, true},
        {"replace all", [&] { grid_.ReplaceAll(u"7-4", u"x", 1, 1, 0, 0, nullptr); }, true},
        {"convert",
         [&] {
             // The conversion covers columns 3 and 4 of row 7; its refusal is kept in m_refusal
             // rather than shown in a box.
             grid_.SetSelectArea(POINT{3, 7}, POINT{3, 7}, POINT{4, 7});
             grid_.ToZenkaku(1, 1);
         },
         false},
    };
    for (const auto& a : attempts) {
        SCOPED_TRACE(a.what);
        // Each attempt starts with no selection, the cursor on the cut cell and an empty
        // m_refusal, so neither a leftover area nor an earlier reason can satisfy the checks.
        grid_.ClearSelection(1);
        Go(4, 7);
        tvtest::ClearBoxes();
        if (a.boxed) tvtest::AnswerBox(IDOK);
        model_->m_refusal.Empty();
        a.act();
        tvtest::Pump();
        // An editor an attempt may have left open is ended, so the next attempt starts with it
        // closed.
        if (grid_.IsCellEditorVisible()) grid_.EndEdit();
        EXPECT_EQ(Text(7, 4), u"7-4");
        EXPECT_FALSE(model_->IsCellModified(7, 4));
        EXPECT_EQ(Text(7, 0), u"7-0"); // the paste changed nothing
        if (a.boxed) {
            ASSERT_EQ(tvtest::Boxes().size(), 1u);
            EXPECT_EQ(tvtest::Boxes()[0].caption, u"Error");
            EXPECT_EQ(tvtest::Boxes()[0].text, why);
        } else if (std::string(a.what) == "convert") {
            EXPECT_EQ(std::u16string(model_->m_refusal.GetString()), why);
        }
    }
    // A text equal to the cell's changes nothing and is no refusal.
    tvtest::ClearBoxes();
    grid_.ClearSelection(1);
    grid_.MoveCursor(POINT{3, 7}, 0, 0);
    // From column 3 the second value lands on the cut cell but equals its text "7-4", so the paste
    // goes through and returns 0, changing only column 3.
    EXPECT_EQ(grid_.PasteText(u"new\t7-4"), 0);
    EXPECT_TRUE(tvtest::Boxes().empty());
    EXPECT_EQ(Text(7, 3), u"new");
    // Puts the model back with no cell read cut.
    model_->locked = POINT{-1, -1};
}

// While the editor is open, the commands act on its text: copy needs a text selection, copy and
// paste use the editor's text, and Undo and Redo step through its changes; the cell is written
// only by EndEdit.
TEST_F(GridEditTest, CommandsActOnTheOpenEditor) {
    Go(1, 2);
    ASSERT_TRUE(grid_.StartEdit(0, 1));
    EXPECT_FALSE(grid_.CanCopy());
    grid_.SelectAll();
    EXPECT_TRUE(grid_.HasSelection());
    EXPECT_TRUE(grid_.CanCopy());
    grid_.CopyToClipboard(2);
    EXPECT_EQ(ClipText(), u"abc");
    PutClipText(u"pasted");
    EXPECT_TRUE(grid_.CanPaste());
    grid_.Paste();
    EXPECT_EQ(EditorText(), u"pasted");
    grid_.Undo();
    EXPECT_EQ(EditorText(), u"abc");
    grid_.Redo();
    EXPECT_EQ(EditorText(), u"pasted");
    EXPECT_TRUE(grid_.IsCellEditorVisible());
    EXPECT_EQ(Text(2, 1), u"abc");
    EXPECT_EQ(grid_.EndEdit(), 1);
    EXPECT_EQ(Text(2, 1), u"pasted");
}

// Swapping the model during an edit writes the typed text into the model it was opened on, ends
// the edit, and leaves the new model's cells unchanged and unmodified.
TEST_F(GridEditTest, SetDataDuringAnEditKeepsTheTextInItsOwnModel) {
    Go(1, 2);
    tvtest::Type(grid_.m_hWnd, u"mine");
    tvtest::Pump();
    VectorGridData other(4, 4);
    other.Bind();
    grid_.SetData(&other);
    tvtest::Pump();
    EXPECT_EQ(Text(2, 1), u"mine");
    EXPECT_EQ(std::u16string(other.GetText(0, 0)), u"0-0");
    EXPECT_FALSE(other.IsCellModified(0, 0));
    EXPECT_FALSE(grid_.IsCellEditorVisible());
    // The fixture's model is put back before other goes out of scope.
    grid_.SetData(model_.get());
}

// ReplaceAll first writes the open edit, so the typed "kept-1" is replaced with the rest and the
// editor is left empty.
TEST_F(GridEditTest, ReplaceAllEndsAnOpenEditFirst) {
    Go(1, 2);
    tvtest::Type(grid_.m_hWnd, u"kept-1");
    tvtest::Pump();
    int count = 0;
    EXPECT_EQ(grid_.ReplaceAll(u"-1", u"+1", 1, 1, 0, 0, &count), 0);
    EXPECT_FALSE(grid_.IsCellEditorVisible());
    EXPECT_EQ(Text(2, 1), u"kept+1");
    EXPECT_EQ(Text(5, 1), u"5+1");
    EXPECT_EQ(EditorText(), u"");
    // The next edit loads its own cell, not the last replaced text.
    Go(0, 0);
    // The editor opens with the cell's own "0-0", and ending an edit with that text unchanged
    // leaves the cell as it was.
    ASSERT_TRUE(grid_.StartEdit(0, 1));
    EXPECT_EQ(EditorText(), u"0-0");
    EXPECT_EQ(grid_.EndEdit(), 1);
    EXPECT_EQ(Text(0, 0), u"0-0");
}

// With the first three characters selected in the editor, the pattern "[a-f]" replaces only those
// three, giving "XXXdef", which EndEdit then writes to the cell.
TEST_F(GridEditTest, ReplaceInsideTheEditorSelection) {
    Go(2, 4);
    ASSERT_TRUE(grid_.StartEdit(0, 1));
    grid_.m_editWnd->SelectRange(EditPos{0, 0}, EditPos{3, 0}, 0);
    int count = 0, wrapped = 0;
    EXPECT_EQ(grid_.Replace(u"[a-f]", u"X", 1, 1, 1, 1, 1, 1, &count, &wrapped), 0);
    EXPECT_EQ(EditorText(), u"XXXdef");
    EXPECT_EQ(grid_.EndEdit(), 1);
    EXPECT_EQ(Text(4, 2), u"XXXdef");
}

TEST_F(GridEditTest, ClipboardCopyAndItsFailures) {
    grid_.SetSelectArea(POINT{1, 2}, POINT{1, 2}, POINT{2, 3});
    // Mode 2 gives tab-separated values, one CRLF-ended line per row.
    grid_.CopyToClipboard(2);
    EXPECT_EQ(ClipText(), u"abc\t2-2\r\n3-1\t3-2\r\n");
    // Mode 3 gives quoted values parted by commas, after a first line of quoted column names.
    grid_.CopyToClipboard(3);
    EXPECT_EQ(ClipText(), u"\"c1\",\"c2\"\r\n\"abc\",\"2-2\"\r\n\"3-1\",\"3-2\"\r\n");
    // The number of live global blocks before any failure; each failing copy has to end with that
    // same number.
    int blocks = tvtest::LiveGlobalBlocks();
    struct Case {
        win32bk::ClipFailure what;
        const char16_t* text;
    };
    const Case cases[] = {
        {win32bk::ClipFailure::GlobalAlloc, u"メモリ確保に失敗しました"},
        {win32bk::ClipFailure::GlobalLock, u"メモリ確保に失敗しました"},
        {win32bk::ClipFailure::EmptyClipboard, u"Cannot empty the Clipboard"},
        {win32bk::ClipFailure::SetClipboardData, u"Unable to set Clipboard data"},
    };
    // Each failure is injected for one copy only and must give one box with its own message, leave
    // the clipboard closed and free every block the copy took.
    for (const Case& c : cases) {
        tvtest::ClearBoxes();
        tvtest::AnswerBox(IDOK);
        tvtest::FailNext(c.what);
        grid_.CopyToClipboard(2);
        ASSERT_EQ(tvtest::Boxes().size(), 1u);
        EXPECT_EQ(tvtest::Boxes()[0].text, c.text);
        EXPECT_EQ(GetOpenClipboardWindow(), nullptr);
        EXPECT_EQ(tvtest::LiveGlobalBlocks(), blocks);
    }
    // Held open by another window.
    tvtest::ClearBoxes();
    tvtest::AnswerBox(IDOK);
    // The parent window keeps the clipboard open, so the grid's copy cannot open it and shows one
    // box.
    ASSERT_TRUE(OpenClipboard(parent_.m_hWnd));
    grid_.CopyToClipboard(2);
    CloseClipboard();
    ASSERT_EQ(tvtest::Boxes().size(), 1u);
    EXPECT_EQ(tvtest::Boxes()[0].text, u"Cannot open the Clipboard");
    EXPECT_EQ(tvtest::LiveGlobalBlocks(), blocks);
}
