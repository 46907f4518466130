// Japanese typed into the running program through an input method that
// behaves as the desktop ones do (the tests' model input method: romaji,
// conversion, and each framework's way with a reset and a focus change:
// commits inside the reset or an instant later, drops, commits to the
// window left), every key a real key event: the grid in grid mode and with
// F2, the table dialog's WHERE editor, the data-edit dialog, the find
// dialog's text and the login dialog's fields each hold what was typed
// exactly once whatever is clicked or opened next, the password never
// composes, and a commit leaves it so in the table, as a second session
// reads it.
#include <cctype>
#include <optional>

#include "app/dialogs/searchdlg.h"
#include "docview_fixture.h"
#include "editor/editctrl.h"
#include "employees.h"
#include "res/dialogs4.h"
#include "testing/framework.h"
#include "win32/ime_composition.h"
#include "win32/menu.h"

namespace {

using namespace apptest;

// Keys go where the keyboard's input goes now.
void Keys(const std::u16string& romaji) {
    for (char16_t c : romaji) tvtest::Type(::GetFocus(), std::u16string(1, c));
    tvtest::Pump();
}
void Press(int key) {
    tvtest::Key(::GetFocus(), key, 0, key == int(u' ') ? u" " : u"");
    tvtest::Pump();
}
std::u16string EditorText(HWND editor) {
    auto* e = static_cast<CEditCtrl*>(CWnd::FromHandle(editor));
    return e && e->GetData() ? std::u16string(e->GetData()->GetAllText().GetString()) : u"<no editor>";
}
// A click in the middle of a window's client area (button 1: the right one),
// routed as the display routes it.
void ClickIn(HWND hwnd, int button = 0) {
    RECT r;
    ::GetClientRect(hwnd, &r);
    tvtest::ClickThroughWindow(hwnd, r.right / 2, r.bottom / 2, button);
    tvtest::Pump();
}

class ImeApp : public DocViewTest {
public:
    void SetUp() override {
        tvtest::UseModelInputMethod();
        DocViewTest::SetUp();
        ASSERT_TRUE(tvtest::ModelImeLoaded());
        tvtest::ModelImeCommitsOnReset(true);
    }
    CGridCtrl& Grid() { return view->m_grid; }
    void ClickCell(int col, int row) {
        CRect r = Grid().GetCellRect(col, row);
        tvtest::Click(Grid().m_hWnd, r.left + 5, r.top + 4);
        tvtest::Pump();
    }
    std::u16string Name(int row) { return doc->m_data.GetText(row, 1); }
    std::u16string Id(int row) { return doc->m_data.GetText(row, 0); }
    // The grid with the keys, the cursor on a name, the input method on.
    void InGrid(int row) {
        ::SetFocus(Grid().m_hWnd);
        Grid().SetCursorCell(1, row);
        tvtest::Pump();
        tvtest::ModelImeOn(true);
    }
    // Holds the save's first statement until its progress dialog shows.
    void Commit() {
        static std::thread::id ui;
        static std::atomic<bool> held;
        ui = std::this_thread::get_id();
        held = false;
        apptest::WaitForKeywordLoader();
        TAP(OCIStmtExecute) = [](auto...) {
            if (std::this_thread::get_id() != ui && !held.exchange(true)) Control("gate OCIStmtExecute self");
        };
        tvtest::AnswerBox(IDYES); // save
        tvtest::ExpectDialog(u"実行中", [](HWND) {
            if (!Parked()) return false;
            Control("gate_open");
            return true;
        });
        tvtest::AnswerBox(IDNO); // no new query
        frame->SendMessage(WM_COMMAND, ID_FILE_COMMIT);
        tvtest::Pump();
        tvtest::VerifyDialogs();
    }
    std::optional<std::u16string> SavedName(const std::u16string& id) {
        for (auto& e : Employees())
            if (e.first == id) return e.second;
        return std::nullopt;
    }
};

// Every test runs under each way the desktop input methods answer a reset
// and a change of their focus object, as the model plays them. With a
// conversion open, whatever the user clicks or opens next, the conversion
// ends once in the field it was typed in (or is cancelled visibly), never
// in the control or the record clicked, and no composition stays drawn;
// the password field never composes.
using Mode = tvtest::ModelImeMode;

// Whether a picture holds the highlight of a composition's target clause.
bool HasHighlight(const qtplatform::Image& img) {
    for (uint32_t p : img.pixels)
        if ((p & 0xFFFFFF) == 0x0078D7) return true;
    return false;
}
void Convert(const std::u16string& romaji) {
    Keys(romaji);
    Press(int(u' '));
}
// Nothing composing is drawn, and the input method shows nothing.
void NoComposition(const char* where) {
    EXPECT_FALSE(tvtest::ShownComposition(nullptr, nullptr, nullptr)) << where;
    EXPECT_EQ(tvtest::ModelImePreedit(), u"") << where;
}

class ImePaths : public ImeApp, public ::testing::WithParamInterface<Mode> {
public:
    void SetUp() override {
        ImeApp::SetUp();
        tvtest::ModelImeBehaves(GetParam());
    }
    void TearDown() override {
        tvtest::ModelImeBehaves(Mode{});
        ImeApp::TearDown();
    }
};

// In grid mode the commit of a conversion opens the cell's editor; the next
// word typed straight on is not cut (the input method kept its composition
// through the focus move into the editor). With F2, a click inside the
// editor, with the left button or the right, or a right click on the
// conversion drawn over it, completes the composition once, however the
// input method answers its reset; the right button then ends the edit and
// opens the cell's context menu, as it does with nothing composed. All of
// it reaches the table once.
TEST_P(ImePaths, ConversionsInTheGridAreSavedOnce) {
    Load(u"社員");
    ASSERT_EQ(doc->m_data.GetRowCount(), 20) << BoxTexts();
    const std::u16string id2 = Id(2), id3 = Id(3), id4 = Id(4), id5 = Id(5), name3 = Name(3), name4 = Name(4),
                         name5 = Name(5);

    InGrid(2);
    Keys(u"nihongo");
    Press(int(u' '));
    EXPECT_FALSE(Grid().IsCellEditorVisible()) << "the composition is the grid's own";
    Keys(u"desu");
    ASSERT_TRUE(Grid().IsCellEditorVisible());
    EXPECT_EQ(tvtest::ModelImePreedit(), u"です");
    Press(qtplatform::Key_Return); // commits です
    Press(qtplatform::Key_Return); // ends the edit
    EXPECT_EQ(Name(2), u"日本語です");
    EXPECT_EQ(doc->m_data.m_curRow, 3);

    for (int row : {3, 4, 5}) {
        const std::u16string name = row == 3 ? name3 : row == 4 ? name4 : name5;
        Press(qtplatform::Key_F1 + 1); // F2
        ASSERT_TRUE(Grid().IsCellEditorVisible());
        HWND editor = ::GetFocus();
        Keys(u"nihongo");
        Press(int(u' '));
        const size_t menus = tvtest::Menus().size();
        if (row > 3) tvtest::AnswerMenu(0);
        RECT shown{};
        if (row == 5)
            ASSERT_TRUE(tvtest::ShownComposition(nullptr, &shown, nullptr) &&
                        tvtest::ClickComposition(shown.left + 3, shown.top + 3, 1));
        else
            ClickIn(editor, row == 4 ? 1 : 0);
        EXPECT_EQ(tvtest::Menus().size(), menus + (row > 3 ? 1 : 0)) << row;
        EXPECT_EQ(Grid().IsCellEditorVisible(), row == 3) << row;
        EXPECT_EQ(row == 3 ? EditorText(editor) : Name(row), name + u"日本語") << row;
        Press(qtplatform::Key_Return);
    }
    EXPECT_EQ(Name(3), name3 + u"日本語");
    EXPECT_EQ(Name(4), name4 + u"日本語");

    Commit();
    EXPECT_EQ(SavedName(id2), u"日本語です");
    EXPECT_EQ(SavedName(id3), name3 + u"日本語");
    EXPECT_EQ(SavedName(id4), name4 + u"日本語");
    EXPECT_EQ(SavedName(id5), name5 + u"日本語");
}

// The composition window lies over the editor it composes in (and, wrapped,
// over the cells below), and goes with it when the grid scrolls: a click
// on it is a click on what it covers, so a click on the conversion itself
// completes it in the editor, once.
TEST_P(ImePaths, AClickOnTheCompositionIsAClickOnTheEditorBelow) {
    Load(u"社員");
    frame->SetWindowPos(nullptr, 0, 0, 800, 360, SWP_NOMOVE | SWP_NOZORDER); // rows to scroll
    RECT g{};
    ::GetClientRect(Grid().m_hWnd, &g);
    auto wheel = [&](int notches) {
        tvtest::Wheel(Grid().m_hWnd, g.right / 2, g.bottom / 2, 120 * notches);
        tvtest::Pump();
    };
    wheel(-2);
    int row = 0; // the last row in sight
    while (row < 19 && Grid().GetCellRect(1, row + 1).bottom < g.bottom) ++row;
    const std::u16string id = Id(row), name = Name(row);
    InGrid(row);
    Press(qtplatform::Key_F1 + 1); // F2
    ASSERT_TRUE(Grid().IsCellEditorVisible());
    HWND editor = ::GetFocus();
    Keys(u"nihongo");
    Press(int(u' '));
    RECT shown{}, back{};
    ASSERT_TRUE(tvtest::ShownComposition(nullptr, &shown, nullptr));
    // The wheel scrolls the grid: the composition goes out of sight with its
    // editor, below the rows shown, and comes back with it.
    wheel(1);
    EXPECT_FALSE(tvtest::ShownComposition(nullptr, nullptr, nullptr)) << "its editor out of sight";
    wheel(-1);
    ASSERT_TRUE(tvtest::ShownComposition(nullptr, &back, nullptr));
    EXPECT_TRUE(EqualRect(&back, &shown));
    // The end of its first line: the conversion's last character.
    ASSERT_TRUE(tvtest::ClickComposition(shown.right - 3, shown.top + 3));
    EXPECT_EQ(EditorText(editor), name + u"日本語");
    NoComposition("after a click on the composition");
    EXPECT_EQ(::GetFocus(), editor);
    Press(qtplatform::Key_Return);
    EXPECT_EQ(Name(row), name + u"日本語");
    Commit();
    EXPECT_EQ(SavedName(id), name + u"日本語");
}

// The WHERE editor of the table dialog and the data-edit dialog: a
// conversion completed by a click inside the editor is there once; each
// dialog is a window of its own, where the input method starts off.
TEST_P(ImePaths, TheWhereEditorAndTheDataEditDialogTakeAConversionOnce) {
    SelectTable(ID_FILE_SELECT_TABLE, [&](HWND h) {
        HWND where = GetDlgItem(h, IDC_TL_WHERE);
        ClickIn(where);
        tvtest::ModelImeOn(true);
        Keys(u"nihongo");
        Press(int(u' '));
        tvtest::Advance(1000); // no double click
        ClickIn(where);
        EXPECT_EQ(EditorText(where), u"日本語");
        EXPECT_EQ(tvtest::ModelImePreedit(), u"");
        tvtest::ClickControl(h, IDCANCEL);
    });
    Load(u"社員");
    const std::u16string id = Id(5), name = Name(5);
    Grid().SetCursorCell(1, 5);
    tvtest::Pump();
    tvtest::ExpectDialog(IDD_DATA_EDIT, [&](HWND h) {
        HWND editor = ::GetFocus();
        tvtest::ModelImeOn(true);
        tvtest::Key(editor, qtplatform::Key_End);
        Keys(u"toukyou");
        Press(int(u' '));
        ClickIn(editor);
        EXPECT_EQ(EditorText(editor), name + u"東京");
        tvtest::ClickControl(h, 1051);
        return true;
    });
    frame->SendMessage(WM_COMMAND, ID_EDIT_DATA);
    tvtest::Pump();
    EXPECT_EQ(Name(5), name + u"東京");
}

// Single-line fields: the find dialog's text and the login dialog's user
// compose in their own font and hold the converted text.
TEST_P(ImePaths, TheFindTextComposesInItsOwnFont) {
    Load(u"社員");
    ::SetFocus(Grid().m_hWnd);
    tvtest::Key(Grid().m_hWnd, 'F', unsigned(qtplatform::Mods::Ctrl));
    tvtest::Pump();
    HWND dlg = CTavexView::GetSearchDlg()->m_hWnd;
    HWND text = ::GetFocus();
    ASSERT_TRUE(::IsChild(dlg, text));
    tvtest::ModelImeOn(true);
    Keys(u"kensaku");
    LOGFONTW shown{}, own{};
    ASSERT_TRUE(tvtest::ImeCompositionFont(text, &shown));
    ::GetObjectW(reinterpret_cast<HGDIOBJ>(::SendMessageW(text, WM_GETFONT, 0, 0)), sizeof own, &own);
    EXPECT_EQ(shown.lfHeight, own.lfHeight);
    EXPECT_EQ(std::u16string(shown.lfFaceName), std::u16string(own.lfFaceName));
    Press(int(u' '));
    Press(qtplatform::Key_Return);
    EXPECT_EQ(tvtest::TextOf(tvtest::Control(dlg, IDC_SEARCH_TEXT)), u"検索");
}

// The input method's own edits of what it committed (Mozc's): 東京 taken
// back with Ctrl+BackSpace and committed again is there once; selected
// and reconverted with Henkan, its second candidate takes its place once.
// In the grid's cell editor, the WHERE editor and the find dialog's text.
TEST_P(ImePaths, TheInputMethodsEditsOfItsCommits) {
    if (GetParam().engine != Mode::Mozc) GTEST_SKIP() << "Mozc's undo and reconversion";
    // The conversion taken back, then the one reconverted, is shown at the
    // start of the text it replaces: both at the same place.
    auto edits = [](const char* where) {
        tvtest::ModelImeOn(true);
        Convert(u"toukyou");
        Press(qtplatform::Key_Return);
        tvtest::Key(::GetFocus(), qtplatform::Key_Backspace, unsigned(qtplatform::Mods::Ctrl));
        RECT undone{}, again{};
        EXPECT_TRUE(tvtest::ShownComposition(nullptr, &undone, nullptr)) << where;
        Press(qtplatform::Key_Return);
        Press(qtplatform::Key_Left);
        Press(qtplatform::Key_Left);
        tvtest::Key(::GetFocus(), qtplatform::Key_End, unsigned(qtplatform::Mods::Shift));
        Press(qtplatform::Key_Henkan);
        EXPECT_TRUE(tvtest::ShownComposition(nullptr, &again, nullptr) && EqualRect(&again, &undone))
            << where;
        Press(int(u' '));
        Press(qtplatform::Key_Return);
    };
    SelectTable(ID_FILE_SELECT_TABLE, [&](HWND h) {
        HWND where = GetDlgItem(h, IDC_TL_WHERE);
        ClickIn(where);
        edits("WHERE");
        EXPECT_EQ(EditorText(where), u"トウキョウ");
        tvtest::ClickControl(h, IDCANCEL);
    });
    Load(u"社員");
    const std::u16string name = Name(3);
    InGrid(3);
    Press(qtplatform::Key_F1 + 1); // F2
    edits("the cell editor");
    Press(qtplatform::Key_Return);
    EXPECT_EQ(Name(3), name + u"トウキョウ");
    tvtest::Key(Grid().m_hWnd, 'F', unsigned(qtplatform::Mods::Ctrl));
    tvtest::Pump();
    HWND dlg = CTavexView::GetSearchDlg()->m_hWnd;
    edits("the find text");
    EXPECT_EQ(tvtest::TextOf(tvtest::Control(dlg, IDC_SEARCH_TEXT)), u"トウキョウ");
    ::SendMessageW(dlg, WM_CLOSE, 0, 0);
    tvtest::Pump();
}

class ImeLogin : public AppTest {
public:
    void SetUp() override {
        tvtest::UseModelInputMethod();
        AppTest::SetUp();
        ASSERT_TRUE(tvtest::ModelImeLoaded());
        tvtest::ModelImeBehaves(tvtest::ModelImeMode{});
    }
};

// A click inside the cell editor with a conversion open saves it once;
// after an F2 conversion a click on another cell writes nothing into the
// record clicked, and the conversion is not saved twice into its own; what
// is typed next arrives there, whole.
TEST_P(ImePaths, TheGridsEditorAndAnotherCell) {
    Load(u"社員");
    ASSERT_EQ(doc->m_data.GetRowCount(), 20) << BoxTexts();
    const std::u16string id3 = Id(3), name3 = Name(3), name6 = Name(6), name7 = Name(7);
    InGrid(3);
    Press(qtplatform::Key_F1 + 1); // F2
    HWND editor = ::GetFocus();
    Convert(u"nihongo");
    tvtest::Advance(1000);
    ClickIn(editor);
    EXPECT_EQ(EditorText(editor), name3 + u"日本語");
    NoComposition("a click inside the cell editor");
    Press(qtplatform::Key_Return);
    EXPECT_EQ(Name(3), name3 + u"日本語");

    Grid().SetCursorCell(1, 6);
    tvtest::Pump();
    Press(qtplatform::Key_F1 + 1);
    Convert(u"nihongo");
    tvtest::Advance(1000);
    ClickCell(1, 7);
    tvtest::Pump();
    EXPECT_EQ(Name(7), name7) << "nothing in the record clicked";
    EXPECT_TRUE(Name(6) == name6 || Name(6) == name6 + u"日本語") << "once, or dropped";
    NoComposition("a click on another cell");
    EXPECT_FALSE(Grid().IsCellEditorVisible());
    // Typing goes on in the cell clicked, a Space first (the engine commits
    // a full-width one itself, with no key).
    Press(int(u' '));
    Keys(u"a");
    Press(qtplatform::Key_Return);
    Press(qtplatform::Key_Return);
    EXPECT_EQ(Name(7), u"\u3000あ");

    // The same typed in grid mode, no editor open: the cursor move drops it
    // and Enter in the cell clicked writes nothing there.
    const std::u16string name9 = Name(9), name10 = Name(10);
    InGrid(9);
    Convert(u"nihongo");
    tvtest::Advance(1000);
    ClickCell(1, 10);
    tvtest::Pump();
    NoComposition("a click on another cell in grid mode");
    Press(qtplatform::Key_Return);
    Press(qtplatform::Key_Return);
    tvtest::Pump();
    EXPECT_EQ(Name(10), name10) << "nothing in the record clicked from grid mode";
    EXPECT_TRUE(Name(9) == name9 || Name(9) == name9 + u"日本語") << "once, or dropped";
    Commit();
    EXPECT_EQ(SavedName(id3), name3 + u"日本語");
}

// The table dialog: a click inside the WHERE editor completes a conversion
// there once; a click on the Filter (or Tab) leaves it in the WHERE editor,
// the Filter and the table list untouched.
TEST_P(ImePaths, TheWhereEditorAndTheFilter) {
    for (bool tab : {false, true})
        SelectTable(ID_FILE_SELECT_TABLE, [&](HWND h) {
            HWND where = GetDlgItem(h, IDC_TL_WHERE), filter = GetDlgItem(h, IDC_TL_FILTER);
            auto* objects = static_cast<CListCtrl*>(CWnd::FromHandle(GetDlgItem(h, IDC_TL_OBJECTS)));
            const int tables = objects->GetItemCount();
            ClickIn(where);
            tvtest::ModelImeOn(true);
            Convert(u"nihongo");
            tvtest::Advance(1000);
            ClickIn(where);
            EXPECT_EQ(EditorText(where), u"日本語");
            Convert(u"toukyou");
            if (tab) {
                ::SetFocus(filter); // as the dialog's Tab order reaches it
            } else {
                tvtest::Advance(1000);
                ClickIn(filter);
            }
            tvtest::Pump();
            EXPECT_EQ(EditorText(where), u"日本語東京") << (tab ? "Tab" : "a click");
            EXPECT_EQ(tvtest::TextOf(filter), u"");
            EXPECT_EQ(objects->GetItemCount(), tables);
            NoComposition("WHERE to Filter");
            tvtest::ClickControl(h, IDCANCEL);
        });
}

// The data-edit dialog: a click inside its editor, then OK, each with a
// conversion open: the cell gets both once; closed with a conversion open,
// nothing of it reaches the main window.
TEST_P(ImePaths, TheDataEditDialogsEditorAndOk) {
    Load(u"社員");
    const std::u16string name = Name(5);
    Grid().SetCursorCell(1, 5);
    tvtest::Pump();
    tvtest::ExpectDialog(IDD_DATA_EDIT, [&](HWND h) {
        HWND editor = ::GetFocus();
        tvtest::ModelImeOn(true);
        tvtest::Key(editor, qtplatform::Key_End);
        Convert(u"toukyou");
        ClickIn(editor);
        EXPECT_EQ(EditorText(editor), name + u"東京");
        Convert(u"nihongo");
        tvtest::ClickControl(h, IDC_CELL_OK);
        return true;
    });
    frame->SendMessage(WM_COMMAND, ID_EDIT_DATA);
    tvtest::Pump();
    EXPECT_EQ(Name(5), name + u"東京日本語");
    NoComposition("OK of the data-edit dialog");
    // Closed by the window manager (Alt+F4), which activates the main window
    // first: the conversion goes with the dialog, the main window gets none.
    tvtest::ExpectDialog(IDD_DATA_EDIT, [&](HWND h) {
        tvtest::ModelImeOn(true);
        Convert(u"toukyou");
        tvtest::ActivateAsWindowManager(frame->m_hWnd);
        ::SendMessageW(h, WM_CLOSE, 0, 0);
        return true;
    });
    frame->SendMessage(WM_COMMAND, ID_EDIT_DATA);
    tvtest::Pump();
    EXPECT_FALSE(Grid().IsCellEditorVisible());
    EXPECT_EQ(Name(5), name + u"東京日本語");
    NoComposition("Alt+F4 of the data-edit dialog");
}

// The find dialog: a click on a check box with a conversion open in its
// text leaves the conversion in the text, once; so do clicks between the
// modeless dialog and the grid.
TEST_P(ImePaths, TheFindTextAndACheckBox) {
    Load(u"社員");
    ::SetFocus(Grid().m_hWnd);
    tvtest::Key(Grid().m_hWnd, 'F', unsigned(qtplatform::Mods::Ctrl));
    tvtest::Pump();
    HWND dlg = CTavexView::GetSearchDlg()->m_hWnd;
    HWND text = tvtest::Control(dlg, IDC_SEARCH_TEXT);
    ASSERT_TRUE(::GetFocus() == text || ::IsChild(text, ::GetFocus()));
    tvtest::ModelImeOn(true);
    Convert(u"kensaku");
    const UINT before = IsDlgButtonChecked(dlg, IDC_SEARCH_MATCH_CASE);
    tvtest::ClickControl(dlg, IDC_SEARCH_MATCH_CASE);
    tvtest::Pump();
    EXPECT_EQ(tvtest::TextOf(text), u"検索");
    EXPECT_NE(IsDlgButtonChecked(dlg, IDC_SEARCH_MATCH_CASE), before);
    NoComposition("a click on a check box");
    // From the grid's cell editor to the find text and back to another cell,
    // each window activated by the window manager before the click: each
    // conversion stays where it was typed, once.
    const std::u16string name2 = Name(2), name6 = Name(6);
    InGrid(2);
    Press(qtplatform::Key_F1 + 1); // F2
    Convert(u"toukyou");
    tvtest::ActivateAsWindowManager(dlg);
    ClickIn(text);
    Convert(u"nihongo");
    tvtest::ActivateAsWindowManager(frame->m_hWnd);
    ClickCell(1, 6);
    EXPECT_EQ(tvtest::TextOf(text), u"検索日本語");
    EXPECT_EQ(Name(2), name2 + u"東京");
    EXPECT_EQ(Name(6), name6);
    EXPECT_FALSE(Grid().IsCellEditorVisible());
    NoComposition("between the grid and the find dialog");
    ::SendMessageW(dlg, WM_CLOSE, 0, 0);
    tvtest::Pump();
}

// A window the window manager activates again (its caption clicked) after a
// click in another gives the focus back to the window inside it that had
// it: a conversion typed next lands there. A modal window's owner clicked
// passes the activation on to the modal window.
TEST_F(ImeApp, TheWindowManagersActivationGivesTheFocusBack) {
    Load(u"社員");
    auto activate = [](HWND top) {
        tvtest::ActivateAsWindowManager(top);
        tvtest::Pump();
    };
    int row = 8;
    for (UINT command : {ID_EDIT_SEARCH_REPLACE, ID_EDIT_SEARCH, ID_DATA_FILTER}) {
        frame->SendMessage(WM_COMMAND, command);
        tvtest::Pump();
        const HWND dlg = ::GetAncestor(::GetFocus(), GA_ROOT);
        if (command == ID_EDIT_SEARCH_REPLACE) Press(qtplatform::Key_Tab); // to the replacement
        const HWND had = ::GetFocus();
        ClickCell(1, row++);
        activate(dlg);
        EXPECT_EQ(::GetFocus(), had) << command;
        // Keys go to the window the display made active, as on a desktop.
        tvtest::ModelImeOn(true);
        tvtest::Type(dlg, u"nihongo");
        tvtest::Key(dlg, int(u' '), 0, u" ");
        tvtest::Key(dlg, qtplatform::Key_Return);
        EXPECT_EQ(tvtest::TextOf(had), u"日本語") << command;
        activate(frame->m_hWnd);
        EXPECT_EQ(::GetFocus(), Grid().m_hWnd) << command;
        ::SendMessageW(dlg, WM_CLOSE, 0, 0);
        tvtest::Pump();
    }
    tvtest::ExpectDialog(IDD_DATA_EDIT, [&](HWND h) {
        const HWND editor = ::GetFocus();
        activate(frame->m_hWnd);
        EXPECT_EQ(qtplatform::ActiveTopLevel(), h);
        EXPECT_EQ(::GetFocus(), editor);
        ::SendMessageW(h, WM_CLOSE, 0, 0);
        return true;
    });
    frame->SendMessage(WM_COMMAND, ID_EDIT_DATA);
    tvtest::Pump();
    tvtest::VerifyDialogs();
}

// A dialog opened while composing in grid mode, by the toolbar, the menu
// or a key: the composition is no longer drawn (over the dialog or
// anywhere), the dialog gets none of it, and it is not lost: it is in the
// cursor cell's editor.
TEST_P(ImePaths, ADialogOpenedWhileComposingInTheGrid) {
    Load(u"社員");
    CToolBar& bar = frame->m_wndToolBar;
    for (int how = 0; how < 3; ++how) {
        const char* by = how == 0 ? "the toolbar" : how == 1 ? "the menu" : "a key";
        const int row = 2 + how;
        const std::u16string name = Name(row);
        InGrid(row);
        Convert(u"nihongo");
        ASSERT_TRUE(tvtest::ShownComposition(nullptr, nullptr, nullptr)) << by;
        auto check = [&](HWND dlg) {
            EXPECT_FALSE(tvtest::ShownComposition(nullptr, nullptr, nullptr)) << by;
            EXPECT_FALSE(HasHighlight(tvtest::Capture(frame->m_hWnd))) << by;
            for (HWND c = ::GetWindow(dlg, GW_CHILD); c; c = ::GetWindow(c, GW_HWNDNEXT))
                EXPECT_EQ(tvtest::TextOf(c).find(u"日本語"), std::u16string::npos) << by;
        };
        if (how < 2) {
            if (how == 1) tvtest::AnswerBox(IDYES); // the cell edited before is not saved
            tvtest::ExpectDialog(u"テーブル選択(検索条件設定)", [&](HWND h) {
                check(h);
                tvtest::ClickControl(h, IDCANCEL);
                return true;
            });
            if (how == 0) {
                CRect r;
                bar.GetItemRect(0, &r);
                tvtest::Click(bar.m_hWnd, r.CenterPoint().x, r.CenterPoint().y);
            } else {
                tvtest::AnswerMenu(ID_FILE_SELECT_TABLE);
                win32bk::OpenMenuBarPopup(frame->m_hWnd, 0);
            }
            tvtest::Pump();
            tvtest::VerifyDialogs();
        } else {
            tvtest::Key(::GetFocus(), 'F', unsigned(qtplatform::Mods::Ctrl));
            tvtest::Pump();
            HWND dlg = CTavexView::GetSearchDlg()->m_hWnd;
            check(dlg);
            ::SendMessageW(dlg, WM_CLOSE, 0, 0);
            tvtest::Pump();
        }
        NoComposition(by);
        const std::u16string shown = Grid().IsCellEditorVisible() ? EditorText(::GetFocus()) : Name(row);
        EXPECT_EQ(shown, u"日本語") << by << ": the conversion where it was typed";
        if (Grid().IsCellEditorVisible()) Press(qtplatform::Key_Escape);
        Grid().SetFocus();
        tvtest::Pump();
        (void)name;
    }
}

class ImeLoginPaths : public ImeLogin, public ::testing::WithParamInterface<Mode> {
public:
    void SetUp() override {
        ImeLogin::SetUp();
        tvtest::ModelImeBehaves(GetParam());
    }
    void TearDown() override {
        tvtest::ModelImeBehaves(Mode{});
        ImeLogin::TearDown();
    }
};

TEST_P(ImeLoginPaths, TheUserFieldTakesAConversion) {
    tvtest::ExpectDialog(IDD_LOGIN, [&](HWND dlg) {
        HWND user = tvtest::Control(dlg, IDC_LOGIN_USER);
        ClickIn(user);
        tvtest::ModelImeOn(true);
        Keys(u"yamada");
        Press(int(u' '));
        Press(qtplatform::Key_Return);
        EXPECT_EQ(tvtest::TextOf(user), u"山田");
        tvtest::ClickControl(dlg, IDCANCEL);
        return true;
    });
    EXPECT_FALSE(Start());
}

// The login dialog: Tab or a click from USER to PASSWD with a conversion
// open leaves it in USER; PASSWD never composes, its keys arrive as they
// are and nothing of it is drawn.
TEST_P(ImeLoginPaths, FromUserToThePassword) {
    for (bool tab : {false, true}) {
        tvtest::ExpectDialog(IDD_LOGIN, [&](HWND dlg) {
            HWND user = tvtest::Control(dlg, IDC_LOGIN_USER), pass = tvtest::Control(dlg, IDC_LOGIN_PASSWORD);
            ClickIn(user);
            tvtest::ModelImeOn(true);
            Convert(u"yamada");
            if (tab)
                Press(qtplatform::Key_Tab);
            else
                ClickIn(pass);
            EXPECT_EQ(::GetFocus(), pass);
            EXPECT_EQ(tvtest::TextOf(user), u"山田") << (tab ? "Tab" : "a click");
            EXPECT_EQ(tvtest::TextOf(pass), u"");
            NoComposition("USER to PASSWD");
            Keys(u"xyz");
            EXPECT_EQ(tvtest::TextOf(pass), u"xyz");
            EXPECT_FALSE(win32bk::ImeComposing(pass));
            NoComposition("PASSWD");
            EXPECT_FALSE(HasHighlight(tvtest::Capture(dlg)));
            tvtest::ClickControl(dlg, IDCANCEL);
            return true;
        });
        EXPECT_FALSE(Start());
        Exit(); // as the program ends after a refused start, before the next
    }
}

std::string ModeName(const ::testing::TestParamInfo<Mode>& info) {
    std::string n;
    for (const char* p = info.param.name; *p; ++p)
        if (std::isalnum(static_cast<unsigned char>(*p))) n += *p;
    return n;
}
INSTANTIATE_TEST_SUITE_P(Modes, ImePaths, ::testing::ValuesIn(tvtest::kModelImeModes), ModeName);
INSTANTIATE_TEST_SUITE_P(Modes, ImeLoginPaths, ::testing::ValuesIn(tvtest::kModelImeModes), ModeName);

} // namespace
