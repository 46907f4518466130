// The view's commands: each menu, toolbar, context-menu and key command with
// its enabling rule, almost all of them one operation of the grid window or
// of its model. Cell commands work on the cursor cell in the editable
// model's terms and do nothing where it maps to no row of that model.
#include <afxwin.h>

#include <algorithm>
#include <climits>

#include "app/appstate.h"
#include "app/dialogs/celldlgs.h"
#include "app/dialogs/dataeditdlg.h"
#include "app/dialogs/inputdlg.h"
#include "app/settings.h"
#include "app/tavexdoc.h"
#include "app/tavexview.h"
#include "base/textfile.h"
#include "grid/gridfilter.h"
#include "mfc/waitcursor.h"
#include "oracle/ora_dataset.h"
#include "oracle/ora_dict.h"
#include "oracle/ora_globals.h"
#include "res/resource.h"

namespace {

// The copy commands and their CopyToClipboard types.
struct CopyCommand {
    // The command identifier.
    UINT id;
    // The type passed to CopyToClipboard; it is never 0, so CopyType can be used as a test.
    int type;
};
// ID_EDIT_COPY and ID_EDIT_COPY_TAB both map to type 2.
constexpr CopyCommand kCopies[] = {
    {ID_EDIT_COPY, 2},
    {ID_EDIT_COPY_TAB, 2},
    {ID_EDIT_COPY_TAB_WITH_COLNAME, 4},
    {ID_EDIT_COPY_CSV, 1},
    {ID_EDIT_COPY_CSV_WITH_COLNAME, 3},
    {ID_EDIT_COPY_FIXED, 5},
    {ID_EDIT_COPY_FIXED_WITH_COLNAME, 6},
};

// Returns 0 for any id that is not a copy command, so callers use it both to test for a copy
// command and to get its type.
int CopyType(UINT id) {
    for (const CopyCommand& c : kCopies)
        if (c.id == id) return c.type;
    return 0;
}

// Every command this file handles.
constexpr UINT kCommands[] = {
    ID_DATA_ADD_RECORDS,
    ID_EDIT_UNDO,
    ID_EDIT_REDO,
    ID_EDIT_CUT,
    ID_EDIT_COPY,
    ID_EDIT_COPY_TAB,
    ID_EDIT_COPY_TAB_WITH_COLNAME,
    ID_EDIT_COPY_CSV,
    ID_EDIT_COPY_CSV_WITH_COLNAME,
    ID_EDIT_COPY_FIXED,
    ID_EDIT_COPY_FIXED_WITH_COLNAME,
    ID_EDIT_PASTE,
    ID_EDIT_PASTE_CELL,
    ID_EDIT_SELECT_ALL,
    ID_EDIT_CELL,
    ID_EDIT_INSERT_NEWLINE,
    ID_EDIT_SEARCH,
    ID_EDIT_SEARCH_NEXT,
    ID_EDIT_SEARCH_PREV,
    ID_EDIT_SEARCH_REPLACE,
    ID_EDIT_NEXT_CHANGED_CELL,
    ID_EDIT_PREV_CHANGED_CELL,
    ID_EDIT_CLEAR_SEARCH_HIGHLIGHT,
    ID_EDIT_FIND_COLUMN_NAME,
    ID_DATA_FIT_COLUMN_WIDTH,
    ID_DATA_FIT_COLUMN_WIDTH_WITH_NAME,
    ID_DATA_EQUAL_COLUMN_WIDTH,
    ID_DATA_COLUMN_WIDTH,
    ID_EDIT_DATA,
    ID_DATA_LOB_DOWNLOAD,
    ID_DATA_LOB_UPLOAD,
    ID_DATA_BFILE_UPDATE,
    ID_DATA_SET_NULL,
    ID_DATA_DELETE_EMPTY_ROWS,
    ID_DATA_DELETE_EMPTY_ADDED_ROWS,
    ID_EDIT_TO_LOWER,
    ID_EDIT_TO_UPPER,
    ID_EDIT_TO_ZENKAKU,
    ID_EDIT_TO_ZENKAKU_KANA,
    ID_EDIT_TO_ZENKAKU_ALNUM,
    ID_EDIT_TO_HANKAKU,
    ID_EDIT_TO_HANKAKU_KANA,
    ID_EDIT_TO_HANKAKU_ALNUM,
    ID_EDIT_INPUT_SEQUENCE,
    ID_EDIT_INPUT_CURRENT_TIME,
    ID_DATA_SORT_GRID,
};

// OnCmdMsg claims a command only when its id is in kCommands. Every other id goes to CView.
bool Handles(UINT id) {
    return std::find(std::begin(kCommands), std::end(kCommands), id) != std::end(kCommands);
}

// The undo ring of an in-place editor has a step to redo.
bool CanRedoEditor(const CEditData* data) {
    const UndoBuffer* u = data ? data->m_undo : nullptr;
    if (!u) return false;
    // The undo slots form a ring, so the next slot wraps to 0. With capacity 8 and top 7, the next
    // slot is 0. Redo is possible only when that slot holds a step.
    const int32_t next = u->top + 1 >= u->capacity ? 0 : u->top + 1;
    return u->SlotAt(next) != nullptr;
}

// The selection's bounds, ordered.
void SelectionBounds(const CGridData* d, POINT* low, POINT* high) {
    // The two corners m_sel1 and m_sel2 can be in either order, so the minimum and maximum are
    // taken on each axis.
    low->x = std::min(d->m_sel1.x, d->m_sel2.x);
    low->y = std::min(d->m_sel1.y, d->m_sel2.y);
    high->x = std::max(d->m_sel1.x, d->m_sel2.x);
    high->y = std::max(d->m_sel1.y, d->m_sel2.y);
}

// The three modeless dialogs, made on first use and kept to the end.
CSearchDlg& SearchDlg() {
    // These are function-local statics, built on the first call and kept until the program ends.
    // Their windows are made separately, by EnsureWindow.
    static CSearchDlg dlg;
    return dlg;
}
CReplaceDlg& ReplaceDlg() {
    static CReplaceDlg dlg;
    return dlg;
}
CGridFilterDlg& FilterDlg() {
    static CGridFilterDlg dlg;
    return dlg;
}

} // namespace

CSearchDlg* CTavexView::GetSearchDlg() {
    // The dialog window is created if needed before the pointer is handed out.
    SearchDlg().EnsureWindow();
    return &SearchDlg();
}

CReplaceDlg* CTavexView::GetReplaceDlg() {
    ReplaceDlg().EnsureWindow();
    return &ReplaceDlg();
}

CGridFilterDlg* CTavexView::GetFilterDlg() {
    FilterDlg().EnsureWindow();
    return &FilterDlg();
}

void CTavexView::HideSearchDialogs() {
    // Never makes a window: only those made and still there, when shown.
    for (CDialog* dlg : {static_cast<CDialog*>(&ReplaceDlg()), static_cast<CDialog*>(&SearchDlg()),
                         static_cast<CDialog*>(&FilterDlg())}) {
        // A dialog whose window was never made has no handle, so it is skipped without creating
        // one.
        HWND h = dlg->m_hWnd;
        if (h && ::IsWindow(h) && ::IsWindowVisible(h)) dlg->ShowWindow(SW_HIDE);
    }
}

void CTavexView::ReleaseSearchDialogs() {
    CGridFilterDlg& filter = FilterDlg();
    for (CSearchDlgBase* dlg :
         {static_cast<CSearchDlgBase*>(&ReplaceDlg()), static_cast<CSearchDlgBase*>(&SearchDlg()),
          static_cast<CSearchDlgBase*>(&filter)}) {
        // Only dialogs bound to this view's request are unbound. A binding to another view is left
        // alone.
        if (dlg->m_request != &m_searchRequest) continue;
        dlg->m_request = nullptr;
        dlg->m_bound = 0;
        dlg->m_ownerWnd = nullptr;
        // The filter dialog also drops its pointer to the grid data.
        if (dlg == &filter) filter.m_gridData = nullptr;
        HWND h = dlg->m_hWnd;
        if (h && ::IsWindow(h) && ::IsWindowVisible(h)) dlg->ShowWindow(SW_HIDE);
    }
}

void CTavexView::OpenFilterDialog() {
    auto* split = dynamic_cast<CSplitterWnd*>(GetParent());
    // Inside a splitter only the top-left pane opens the filter. A view outside a splitter has no
    // splitter parent, so the check passes.
    if (split && split->GetPane(0, 0) != this) return;
    CTavexDoc* doc = GetDocument();
    if (!doc) return;
    HideSearchDialogs();
    CGridFilterDlg* dlg = GetFilterDlg();
    dlg->m_ownerWnd = m_hWnd;
    dlg->m_request = &m_searchRequest;
    dlg->m_gridData = &doc->m_data;
    dlg->m_bound = 1;
    dlg->m_closeAtFound = AppSettings.SEARCH_DLG_CLOSE_AT_FOUND;
    CGridData* cur = m_grid.GetData();
    // The initial column is given in table terms. In the swapped view the table's columns are the
    // grid's rows, so the row is used.
    dlg->m_initialColumn = cur ? (doc->m_swapFlag ? cur->m_curRow : cur->m_curCol) : 0;
    dlg->ShowDialog();
}

BOOL CTavexView::OnCmdMsg(UINT id, int code, void* extra, AFX_CMDHANDLERINFO* info) {
    // Commands are claimed only once the grid window exists. Before that, they fall to CView.
    if (Handles(id) && m_grid.GetSafeHwnd()) {
        if (code == static_cast<int>(CN_UPDATE_COMMAND_UI) && extra) {
            auto* ui = static_cast<CCmdUI*>(extra);
            const bool on = IsCommandEnabled(id);
            // For a copy command that opens a submenu, the item is a popup. It is enabled or
            // grayed by its position in the parent menu.
            if (CopyType(id) && ui->m_pSubMenu && ui->m_pMenu) {
                // The popup "コピー(フォーマット指定)" itself, by its position.
                ui->m_pMenu->EnableMenuItem(ui->m_nIndex,
                                            MF_BYPOSITION | (on ? MF_ENABLED : MF_GRAYED | MF_DISABLED));
            } else {
                ui->Enable(on ? TRUE : FALSE);
            }
            return TRUE;
        }
        if (code == static_cast<int>(CN_COMMAND)) {
            // A non-null info is MFC asking which object handles the command. This view answers
            // without running anything.
            if (info) {
                info->pTarget = this;
                return TRUE;
            }
            // RunCommand checks the enabling rule again, because a key can reach here without any
            // update pass.
            RunCommand(id);
            return TRUE;
        }
    }
    return CView::OnCmdMsg(id, code, extra, info);
}

// --- Enabling -------------------------------------------------------------------------------------

bool CTavexView::CursorOfType(int type, int* col, int* row) {
    CTavexDoc* doc = GetDocument();
    // The cursor cell must be valid, with no selection, and a deleted row never counts.
    if (!doc || m_grid.HasSelection() || !m_grid.IsCursorValid()) return false;
    if (!GetCursorCell(col, row)) return false;
    return doc->ColumnTypeCode(*col) == type && !doc->m_data.IsDeletedRow(*row);
}

bool CTavexView::SelectionInOneLine() {
    CGridData* d = m_grid.GetData();
    if (!d || !m_grid.HasSelection()) return false;
    CTavexDoc* doc = GetDocument();
    // The && binds before ?:, so the swapped comparison is chosen only when doc exists and the
    // view is swapped. In the swapped view a table column is a grid row, so one line means the
    // same y.
    return doc && doc->m_swapFlag ? d->m_sel1.y == d->m_sel2.y : d->m_sel1.x == d->m_sel2.x;
}

bool CTavexView::IsCommandEnabled(UINT id) {
    CTavexDoc* doc = GetDocument();
    CGridData* d = m_grid.GetData();
    if (!doc || !d) return false;
    const bool editorShown = m_grid.IsCellEditorVisible() != 0;
    int col = 0, row = 0;
    // Copy commands are decided here, before the switch, by the grid's CanCopy alone.
    if (CopyType(id)) return m_grid.CanCopy() != 0;
    switch (id) {
    case ID_DATA_ADD_RECORDS:
    case ID_DATA_DELETE_EMPTY_ROWS:
    case ID_DATA_DELETE_EMPTY_ADDED_ROWS: return doc->GetCurrentData()->CanInsertRows() != 0;
    case ID_EDIT_UNDO:
    case ID_EDIT_REDO: {
        // Undo and redo need editable data and the grid's focus. While the in-place editor is
        // shown, its own undo ring decides instead of the grid's.
        if (!d->IsEditable() || !m_grid.m_hasFocus) return false;
        const bool redo = id == ID_EDIT_REDO;
        if (editorShown) {
            CEditData* e = m_grid.m_editData;
            return redo ? CanRedoEditor(e) : e && e->m_undo && e->m_undo->current;
        }
        return (redo ? d->CanRedo() : d->CanUndo()) != 0;
    }
    case ID_EDIT_CUT:
        if (!d->IsEditable()) return false;
        // Cut needs a selection in the in-place editor when it is shown; otherwise it needs a
        // cursor in the grid.
        return editorShown ? m_grid.m_editWnd && m_grid.m_editWnd->HasSelection() : d->HasCursor() != 0;
    case ID_EDIT_PASTE: return m_grid.CanPaste() != 0;
    // Pasting into a cell replaces one cell's text, so it is refused while a range is selected.
    case ID_EDIT_PASTE_CELL: return m_grid.CanPaste() && !m_grid.HasSelection();
    case ID_EDIT_SEARCH:
    case ID_EDIT_SEARCH_NEXT:
    case ID_EDIT_SEARCH_PREV:
    case ID_EDIT_SEARCH_REPLACE:
    case ID_EDIT_NEXT_CHANGED_CELL:
    case ID_EDIT_PREV_CHANGED_CELL: return doc->IsTableLoaded() != FALSE;
    case ID_DATA_COLUMN_WIDTH: return doc->m_data.GetColCount() > 0;
    case ID_EDIT_DATA:
        return !m_grid.HasSelection() && m_grid.IsCursorValid() &&
               d->IsCellEditable(d->m_curRow, d->m_curCol);
    case ID_DATA_LOB_DOWNLOAD: {
        if (!CursorOfType(SQLT_BLOB, &col, &row) && !CursorOfType(SQLT_BFILEE, &col, &row)) return false;
        // A download needs a LOB as it is stored: not a new row, not an edited cell, and a locator
        // present.
        return !doc->m_data.IsInsertedRow(row) && !doc->m_data.IsCellModified(row, col) &&
               doc->m_data.GetLobLocator(row, col) != nullptr;
    }
    case ID_DATA_LOB_UPLOAD: return CursorOfType(SQLT_BLOB, &col, &row);
    case ID_DATA_BFILE_UPDATE: return CursorOfType(SQLT_BFILEE, &col, &row);
    case ID_DATA_SET_NULL:
        return CursorOfType(SQLT_BLOB, &col, &row) || CursorOfType(SQLT_BFILEE, &col, &row);
    case ID_EDIT_TO_LOWER:
    case ID_EDIT_TO_UPPER:
    case ID_EDIT_TO_ZENKAKU:
    case ID_EDIT_TO_ZENKAKU_KANA:
    case ID_EDIT_TO_ZENKAKU_ALNUM:
    case ID_EDIT_TO_HANKAKU:
    case ID_EDIT_TO_HANKAKU_KANA:
    case ID_EDIT_TO_HANKAKU_ALNUM: return m_grid.IsCursorValid() != 0;
    case ID_EDIT_INPUT_SEQUENCE: return SelectionInOneLine();
    // The date comes from the database: only with a session.
    case ID_EDIT_INPUT_CURRENT_TIME: return g_connected && g_session;
    // Commands without a rule here are always enabled, for example select all and the fit-width
    // commands.
    default: return true;
    }
}

// --- Commands -------------------------------------------------------------------------------------

void CTavexView::NotifyDataChanged() {
    // Sent to this view as the grid posts it: the counts are right once the
    // command returns.
    CGridData* d = m_grid.GetData();
    if (!d || !GetSafeHwnd()) return;
    // The message is sent, so it runs before this call returns. The wParam carries the cursor
    // column and the lParam carries the cursor row.
    SendMessage(GDN_DATACHANGED, static_cast<WPARAM>(d->m_curCol), d->m_curRow);
}

void CTavexView::ShowMessage(const char16_t* text) {
    // Nothing is shown when the main window is not a frame.
    if (auto* frame = dynamic_cast<CFrameWnd*>(AfxGetMainWnd())) frame->SetMessageText(text);
}

void CTavexView::ReportFound(int notFound, int wrapped, int direction) {
    // The report names the end by the direction searched, not the request's.
    const int kept = m_searchRequest.direction;
    m_searchRequest.direction = direction;
    ReportSearchResult(notFound, wrapped);
    m_searchRequest.direction = kept;
}

void CTavexView::RunCommand(UINT id) {
    // A disabled command is dropped silently. This holds for keys and menus alike.
    if (!IsCommandEnabled(id)) return;
    // Every command starts from an empty message pane: an old result (a
    // search's "見つかりません") is not this command's, whatever it ends with.
    ShowMessage(u"");
    // CopyType returns 0 for other commands, so this branch handles only the copy commands.
    if (const int type = CopyType(id)) {
        m_grid.CopyToClipboard(type);
        ShowMessage(u"");
        return;
    }
    switch (id) {
    // A dialog's command ends with the pane empty, also when it was cancelled.
    case ID_DATA_ADD_RECORDS:
        OnDataAddRecords();
        ShowMessage(u"");
        break;
    case ID_EDIT_UNDO: OnEditUndoRedo(false); break;
    case ID_EDIT_REDO: OnEditUndoRedo(true); break;
    case ID_EDIT_CUT:
        m_grid.Cut();
        ShowMessage(u"");
        break;
    case ID_EDIT_PASTE:
        m_grid.Paste();
        ShowMessage(u"");
        break;
    case ID_EDIT_PASTE_CELL: OnEditPasteCell(); break;
    case ID_EDIT_SELECT_ALL:
        m_grid.SelectAll();
        ShowMessage(u"");
        break;
    case ID_EDIT_CELL:
        m_grid.StartEdit(0, 1);
        ShowMessage(u"");
        break;
    case ID_EDIT_INSERT_NEWLINE:
        OnEditInsertNewline();
        ShowMessage(u"");
        break;
    case ID_EDIT_SEARCH:
        OnEditSearch();
        ShowMessage(u"");
        break;
    // The search commands leave their result in the message pane, so the pane is not emptied after
    // them.
    case ID_EDIT_SEARCH_NEXT: OnEditFindNext(1); break;
    case ID_EDIT_SEARCH_PREV: OnEditFindNext(-1); break;
    case ID_EDIT_SEARCH_REPLACE:
        // Hiding the other dialog gives the grid its focus back, and the
        // cursor's type with it: emptied after that too.
        OnEditReplace();
        ShowMessage(u"");
        break;
    case ID_EDIT_NEXT_CHANGED_CELL: OnEditChangedCell(1); break;
    case ID_EDIT_PREV_CHANGED_CELL: OnEditChangedCell(-1); break;
    case ID_EDIT_CLEAR_SEARCH_HIGHLIGHT:
        OnEditClearSearchHighlight();
        ShowMessage(u"");
        break;
    case ID_EDIT_FIND_COLUMN_NAME: OnEditFindColumnName(); break;
    case ID_DATA_FIT_COLUMN_WIDTH:
    case ID_DATA_FIT_COLUMN_WIDTH_WITH_NAME:
        m_grid.FitColumnWidths(id == ID_DATA_FIT_COLUMN_WIDTH_WITH_NAME ? 1 : 0);
        ShowMessage(u"");
        break;
    case ID_DATA_EQUAL_COLUMN_WIDTH:
        m_grid.ResetColumnWidths();
        ShowMessage(u"");
        break;
    case ID_DATA_COLUMN_WIDTH:
        OnDataColumnWidth();
        ShowMessage(u"");
        break;
    case ID_EDIT_DATA:
        OnEditData();
        ShowMessage(u"");
        break;
    case ID_DATA_LOB_DOWNLOAD:
        OnDataLobDownload();
        ShowMessage(u"");
        break;
    case ID_DATA_LOB_UPLOAD:
    case ID_DATA_BFILE_UPDATE: {
        int col = 0, row = 0;
        // The cell is taken in the editable model's terms. A cursor that maps to no model row does
        // nothing.
        if (!GetCursorCell(&col, &row)) break;
        if (id == ID_DATA_LOB_UPLOAD)
            GetDocument()->LobUpload(row, col);
        else
            GetDocument()->BfileUpdate(row, col);
        ShowMessage(u"");
        break;
    }
    // OnDataSetNull empties the pane itself.
    case ID_DATA_SET_NULL: OnDataSetNull(); break;
    case ID_DATA_DELETE_EMPTY_ROWS: OnDataDeleteEmptyRows(1); break;
    case ID_DATA_DELETE_EMPTY_ADDED_ROWS: OnDataDeleteEmptyRows(0); break;
    case ID_EDIT_TO_LOWER:
    case ID_EDIT_TO_UPPER:
    case ID_EDIT_TO_ZENKAKU:
    case ID_EDIT_TO_ZENKAKU_KANA:
    case ID_EDIT_TO_ZENKAKU_ALNUM:
    case ID_EDIT_TO_HANKAKU:
    case ID_EDIT_TO_HANKAKU_KANA:
    // The conversion commands end with their count in the pane.
    case ID_EDIT_TO_HANKAKU_ALNUM: OnEditConvert(id); break;
    case ID_EDIT_INPUT_SEQUENCE:
        OnEditInputSequence();
        ShowMessage(u"");
        break;
    case ID_EDIT_INPUT_CURRENT_TIME: OnEditInputCurrentTime(); break;
    case ID_DATA_SORT_GRID:
        OnDataSortGrid();
        ShowMessage(u"");
        break;
    default: break;
    }
}

void CTavexView::OnDataAddRecords() {
    CInsertRowsDlg dlg(AfxGetMainWnd());
    if (dlg.DoModal() != IDOK) return;
    m_grid.InsertRows(dlg.m_count);
}

void CTavexView::OnEditUndoRedo(bool redo) {
    CTavexDoc* doc = GetDocument();
    // The filtering state is recorded before undo or redo. If the step changes it, this view
    // rebinds and the other views are told to change their data views.
    const int filtered = doc->m_data.m_filtered;
    if (redo)
        m_grid.Redo();
    else
        m_grid.Undo();
    ShowMessage(u"");
    if (filtered != doc->m_data.m_filtered) {
        RebindData();
        doc->UpdateAllViews(this, HINT_DATA_VIEW_CHANGED);
    }
}

void CTavexView::OnEditPasteCell() {
    if (m_grid.HasSelection()) return;
    // The editor is opened, its whole text selected and then pasted over, so the clipboard
    // replaces the cell's text.
    m_grid.StartEdit(0, 1);
    if (m_grid.IsCellEditorVisible() && m_grid.m_editWnd) {
        m_grid.m_editWnd->SelectAll();
        m_grid.m_editWnd->Paste();
    }
    ShowMessage(u"");
}

void CTavexView::OnEditInsertNewline() {
    CGridData* d = m_grid.GetData();
    // The newline goes only into the visible editor of an editable cell.
    if (d->m_curCol < 0 || d->m_curRow < 0 || !d->IsEditable()) return;
    if (!d->IsCellEditable(d->m_curRow, d->m_curCol) || !m_grid.IsCellEditorVisible() || !m_grid.m_editWnd)
        return;
    // The newline replaces the editor's current selection.
    m_grid.m_editWnd->ReplaceSelection(u"\n", 0);
}

void CTavexView::OnEditSearch() {
    HideSearchDialogs();
    CSearchDlg* dlg = GetSearchDlg();
    dlg->m_ownerWnd = m_hWnd;
    dlg->m_searchMessage = SRM_FIND;
    dlg->m_request = &m_searchRequest;
    dlg->m_bound = 1;
    dlg->m_closeAtFound = AppSettings.SEARCH_DLG_CLOSE_AT_FOUND;
    dlg->ShowDialog();
}

void CTavexView::OnEditReplace() {
    // inSelection is taken from the selection as it is when the command runs, before any dialog is
    // hidden.
    m_searchRequest.inSelection = m_grid.HasSelection() ? 1 : 0;
    HideSearchDialogs();
    CReplaceDlg* dlg = GetReplaceDlg();
    dlg->m_ownerWnd = m_hWnd;
    dlg->m_searchMessage = SRM_FIND;
    dlg->m_replaceMessage = SRM_REPLACE;
    dlg->m_request = &m_searchRequest;
    dlg->m_bound = 1;
    dlg->ShowDialog();
}

void CTavexView::OnEditFindNext(int direction) {
    // Always in the command's own direction, whatever the request holds.
    const SearchRequest& q = m_searchRequest;
    int wrapped = 0;
    const int notFound =
        m_grid.Find(q.searchText.GetString(), direction, q.matchCase, q.matchWidth, q.useRegex, &wrapped, 0);
    ReportFound(notFound, wrapped, direction);
}

void CTavexView::OnEditChangedCell(int direction) {
    int wrapped = 0;
    const int found = direction > 0 ? m_grid.NextModifiedCell(&wrapped) : m_grid.PrevModifiedCell(&wrapped);
    ReportFound(found ? 0 : 1, wrapped, direction);
}

void CTavexView::OnEditClearSearchHighlight() {
    if (!m_grid.m_search.highlight) return;
    m_grid.m_search.highlight = 0;
    m_grid.GetData()->BroadcastToViews(m_grid.GetSafeHwnd(), GDM_REDRAW, 0, 0);
    m_grid.Invalidate();
}

void CTavexView::OnEditFindColumnName() {
    // This is a local modal dialog, not one of the shared modeless dialogs. It is bound to the
    // same request.
    CSearchDlg dlg(this);
    dlg.m_title = u"カラム名を検索";
    dlg.m_ownerWnd = m_hWnd;
    dlg.m_searchMessage = SRM_FINDCOLUMN;
    dlg.m_request = &m_searchRequest;
    dlg.m_bound = 1;
    dlg.m_modal = 1;
    dlg.DoModal();
}

// Leading spaces and tabs are skipped, one sign is allowed, digits are read and anything after
// them is ignored. "  -12px" gives -12, "abc" gives false, and a too-long number gives INT_MAX.
bool CTavexView::ParseWidth(const CString& text, int* width) {
    const int n = text.GetLength();
    int i = 0;
    while (i < n && (text[i] == u' ' || text[i] == u'\t')) ++i;
    bool negative = false;
    if (i < n && (text[i] == u'-' || text[i] == u'+')) negative = text[i++] == u'-';
    int64_t v = 0;
    const int first = i;
    for (; i < n && text[i] >= u'0' && text[i] <= u'9'; ++i)
        v = std::min<int64_t>(v * 10 + (text[i] - u'0'), INT_MAX);
    if (i == first) return false;
    *width = negative ? static_cast<int>(-v) : static_cast<int>(v);
    return true;
}

void CTavexView::OnDataColumnWidth() {
    CTavexDoc* doc = GetDocument();
    CGridData* d = m_grid.GetData();
    // The model whose columns are the table's: the swapped view's rows are.
    CGridData* model = doc->m_swapFlag ? doc->m_swap.m_source : d;
    int first = 0, last = 0;
    if (m_grid.HasSelection()) {
        POINT low{}, high{};
        SelectionBounds(d, &low, &high);
        first = doc->m_swapFlag ? low.y : low.x;
        last = doc->m_swapFlag ? high.y : high.x;
    } else {
        first = last = doc->m_swapFlag ? d->m_curRow : d->m_curCol;
    }
    // Every column in the range must exist in that model.
    if (!model || first < 0 || last >= model->GetColCount()) return;
    CInputDlg dlg;
    dlg.m_title = u"列幅";
    // The input starts with the first column's width.
    dlg.m_text.Format(u"%d", model->GetColWidth(first));
    if (dlg.RunModal(AfxGetMainWnd()) != IDOK) return;
    int width = 0;
    if (!ParseWidth(dlg.m_text, &width)) return;
    // The width is bounded by m_minColWidth below and by the data area width above, and the upper
    // bound never drops below the minimum. With minimum 20 and area 500, -12 becomes 20 and 900
    // becomes 500.
    width = std::max(width, m_grid.m_minColWidth);
    width = std::min(width, std::max(m_grid.GetDataAreaWidth(), m_grid.m_minColWidth));
    for (int c = first; c <= last; ++c) model->SetColWidth(c, width);
    // The grid is laid out again only when the view is visible.
    if (IsWindowVisible()) m_grid.Relayout();
}

void CTavexView::OnEditData() {
    CTavexDoc* doc = GetDocument();
    CGridData* d = m_grid.GetData();
    // Nothing happens while the in-place editor is open on the cell.
    if (m_grid.IsCellEditorVisible()) return;
    if (!d->IsCellEditable(d->m_curRow, d->m_curCol)) {
        m_grid.TellEditRefusal(d->m_curRow, d->m_curCol);
        return;
    }
    const int gridRow = d->m_curRow, gridCol = d->m_curCol;
    const char16_t* cell = d->GetEditText(gridRow, gridCol);
    const CString text = cell ? cell : u"";
    // A text without any line break edits with CRLF.
    const int lineEnd = textfile_str_line_end(text.GetString());

    CEditData buffer;
    buffer.SetUnlimitedUndo();
    buffer.SetLineEndType(static_cast<uint32_t>(lineEnd == LINE_END_NONE ? LINE_END_CRLF : lineEnd));
    CDataEditDlg::LoadText(&buffer, text.GetString(), d->GetMaxInputLen(gridRow, gridCol));

    CDataEditDlg dlg(AfxGetMainWnd());
    dlg.m_data = &buffer;
    // The column name and type come from the editable model. In the swapped view the grid row is
    // the model column.
    const int modelCol = doc->m_swapFlag ? gridRow : gridCol;
    const char16_t* name = doc->m_data.GetDispColName(modelCol);
    const char16_t* type = doc->m_data.GetColTypeName(modelCol);
    dlg.m_title.Format(u"データ編集 Name:%s Type:%s", name ? name : u"", type ? type : u"");
    dlg.m_font = g_app_font.GetSafeHandle() ? &g_app_font : nullptr;
    dlg.m_colors = AppSettings.colors;
    dlg.m_options = CTavexDoc::EditorOptionWord();
    dlg.m_lineEndType = lineEnd;
    if (dlg.DoModal() == IDCANCEL) return;
    // A change of line end counts only when the cell had line breaks. A cancelled or unchanged
    // edit writes nothing.
    const bool relined = lineEnd != LINE_END_NONE && dlg.m_lineEndType != lineEnd;
    if (!CDataEditDlg::IsModified(buffer) && !relined) return;
    // Joined with the line end the dialog ended on (a cell without breaks
    // starts on the stored one).
    buffer.SetLineEndType(static_cast<uint32_t>(dlg.m_lineEndType));
    const CString edited = buffer.GetAllText();
    // The length -1 passes the edited text's length as unknown.
    m_grid.SetCellText(gridRow, gridCol, edited.GetString(), -1);
}

void CTavexView::OnDataLobDownload() {
    CTavexDoc* doc = GetDocument();
    int col = 0, row = 0;
    if (!GetCursorCell(&col, &row)) return;
    OraLobCell* cell = doc->m_data.GetLobLocator(row, col);
    if (!cell) return;
    // The download works on a value made from the cell's locator, not on the cell itself.
    OraLobValue value = ora_lob_value(*cell);
    doc->LobDownload(&value);
}

void CTavexView::OnDataSetNull() {
    int col = 0, row = 0;
    if (!CursorOfType(SQLT_BLOB, &col, &row) && !CursorOfType(SQLT_BFILEE, &col, &row)) return;
    CTavexDoc* doc = GetDocument();
    // Empty text with length 0 is written through SetTextWithUndo, so the change can be undone.
    doc->m_data.SetTextWithUndo(row, col, u"", 0);
    doc->UpdateAllViews(nullptr, HINT_CELL_CHANGED);
    m_grid.Invalidate();
    ShowMessage(u"");
}

void CTavexView::OnDataDeleteEmptyRows(int allRows) {
    // The confirmation is asked only when all rows are in scope and the warning is turned on in
    // the settings.
    if (allRows && AppSettings.DISP_DELETE_ALL_NULL_ROWS_WARNING &&
        ::MessageBoxW(AfxGetMainWnd() ? AfxGetMainWnd()->GetSafeHwnd() : nullptr,
                      u"現在表示中のカラムが，すべてNULLの行を削除します。よろしいですか？\n("
                      u"すべてのカラムを表示していない場合，"
                      u"非表示のカラムにデータが入っていても空行と見なします)",
                      u"Message", MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    CGridData* d = m_grid.GetData();
    int n = 0;
    if (d->IsEditable()) {
        // The open editor is ended first, so its text is in the data before rows are removed.
        m_grid.EndEdit();
        n = d->DeleteNullRows(allRows);
        if (n > 0) {
            // The cursor is clamped into what remains. With 10 rows, the cursor on row 9 and 3
            // rows deleted, it moves to row 6; with no rows left it goes to 0.
            POINT cursor{std::clamp(d->m_curCol, 0, std::max(d->GetColCount() - 1, 0)),
                         std::clamp(d->m_curRow, 0, std::max(d->GetRowCount() - 1, 0))};
            m_grid.MoveCursor(cursor, 0, 0);
            d->BroadcastToViews(m_grid.GetSafeHwnd(), GDM_RELAYOUT, 0, 0);
            m_grid.Relayout();
            m_grid.EnsureVisible(cursor);
        }
        // Sent, not posted: the status text they bring must come before the count.
        SendMessage(GDN_CURSORMOVED, static_cast<WPARAM>(d->m_curCol), d->m_curRow);
        NotifyDataChanged();
    }
    CString text;
    // The count stays 0 when the data is not editable.
    text.Format(u"%d行削除しました", n);
    ShowMessage(text.GetString());
}

void CTavexView::OnEditConvert(UINT id) {
    CGridData* d = m_grid.GetData();
    int n = 0;
    switch (id) {
    case ID_EDIT_TO_LOWER:
    case ID_EDIT_TO_UPPER:
        // Lower and upper case change the data directly, so the other views are asked to redraw.
        // The width conversions go through the grid instead.
        n = id == ID_EDIT_TO_LOWER ? d->ToLower() : d->ToUpper();
        d->BroadcastToViews(m_grid.GetSafeHwnd(), GDM_REDRAW, 0, 0);
        m_grid.Invalidate();
        break;
    case ID_EDIT_TO_ZENKAKU: n = m_grid.ToZenkaku(1, 1); break;
    case ID_EDIT_TO_ZENKAKU_KANA: n = m_grid.ToZenkaku(0, 1); break;
    case ID_EDIT_TO_ZENKAKU_ALNUM: n = m_grid.ToZenkaku(1, 0); break;
    case ID_EDIT_TO_HANKAKU: n = m_grid.ToHankaku(1, 1); break;
    case ID_EDIT_TO_HANKAKU_KANA: n = m_grid.ToHankaku(0, 1); break;
    case ID_EDIT_TO_HANKAKU_ALNUM: n = m_grid.ToHankaku(1, 0); break;
    default: return;
    }
    NotifyDataChanged();
    CString text;
    text.Format(u"%d件置換しました", n);
    ShowMessage(text.GetString());
    // Any refusal is reported after the count is in the pane.
    m_grid.TellRefusal();
}

void CTavexView::OnEditInputSequence() {
    CGridData* d = m_grid.GetData();
    if (!m_grid.HasSelection()) return;
    POINT low{}, high{};
    SelectionBounds(d, &low, &high);
    CInputSequenceDlg dlg(AfxGetMainWnd());
    // The start value comes from the display text of the selection's top-left cell. Text that is
    // not a number gives 0.
    const char16_t* first = d->GetDispText(low.y, low.x);
    int64_t start = 0;
    if (!first || !CInputSequenceDlg::ParseInt64(first, &start)) start = 0;
    dlg.m_start = start;
    dlg.m_step = 1;
    if (dlg.DoModal() != IDOK) return;
    d->InputSequence(dlg.m_start, dlg.m_step);
    d->BroadcastToViews(m_grid.GetSafeHwnd(), GDM_REDRAW, 0, 0);
    m_grid.Invalidate();
    NotifyDataChanged();
    m_grid.TellRefusal();
}

void CTavexView::OnEditInputCurrentTime() {
    // Checked again: the date needs the database.
    if (!g_connected || !g_session) return;
    CString value, msg;
    oradict_get_sysdate_text(&value, AppSettings.NLS_DATE_FORMAT.GetString(), &msg);
    // An empty value means the date could not be read, and msg then holds the reason.
    if (value.IsEmpty()) {
        ShowMessage(msg.GetString());
        return;
    }
    // PasteText inserts the date text through the grid's paste path.
    m_grid.PasteText(value.GetString());
    ShowMessage(u"");
}

void CTavexView::OnDataSortGrid() {
    CTavexDoc* doc = GetDocument();
    CGridData* d = m_grid.GetData();
    // -1 marks a key slot that is not used.
    int keys[5] = {-1, -1, -1, -1, -1};
    int orders[5] = {-1, -1, -1, -1, -1};
    int count = 0;
    if (m_grid.HasSelection()) {
        POINT low{}, high{};
        SelectionBounds(d, &low, &high);
        const int from = doc->m_swapFlag ? low.y : low.x, to = doc->m_swapFlag ? high.y : high.x;
        // Up to five selected columns in table terms become keys, but the dialog is given at most
        // three of them.
        for (int c = from; c <= to && count < 5; ++c) keys[count++] = c;
    } else if (m_grid.IsCursorValid()) {
        keys[count++] = doc->m_swapFlag ? d->m_curRow : d->m_curCol;
    }
    // Each key that was filled gets order 1.
    for (int i = 0; i < count; ++i) orders[i] = 1;
    CGridSortDlg dlg(AfxGetMainWnd());
    dlg.m_gridData = &doc->m_data;
    dlg.m_keys = keys;
    dlg.m_orders = orders;
    dlg.m_keyCount = std::min(count, 3);
    if (dlg.DoModal() != IDOK) return;
    CWaitCursor wait;
    // When the model is filtered, the filter's model is sorted instead of the whole data.
    CGridData* target = doc->m_data.m_filtered && doc->m_data.m_filter
                            ? static_cast<CGridData*>(doc->m_data.m_filter)
                            : &doc->m_data;
    target->Sort(keys, orders, dlg.m_keyCount);
    // Every view, this one included, lays itself out again after the sort.
    doc->UpdateAllViews(nullptr, HINT_RELAYOUT);
    NotifyDataChanged();
}
