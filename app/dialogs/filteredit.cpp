/*
 * A drop-down combo box keeps a history of filter entries: Create reads them from a history file,
 * AddCurrentText and RemoveEntry change the list and mark it dirty, and OnDestroy writes the list
 * back when it is dirty. The edit field inside the box is subclassed with the static EditProc. A
 * static map from the edit handle to its box lets EditProc find the box, and OnDestroy restores
 * the saved procedure and removes the map entry. When m_patternValid is 0, the edit and list text
 * are drawn in red.
 */
#include "app/dialogs/filteredit.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "base/safesave.h"
#include "res/resource.h"

BEGIN_MESSAGE_MAP(CFilterEditCtrl, CComboBox)
ON_WM_DESTROY()
ON_MESSAGE(WM_CTLCOLOREDIT, OnCtlColorEdit)
ON_MESSAGE(WM_CTLCOLORLISTBOX, OnCtlColorEdit)
END_MESSAGE_MAP()

namespace {

// The boxes whose edit fields are subclassed, by edit field.
std::map<HWND, CFilterEditCtrl*>& Boxes() {
    // The map is built on the first call. Create adds an entry and OnDestroy erases it, so a box
    // is found only while its edit field is subclassed.
    static std::map<HWND, CFilterEditCtrl*> boxes;
    return boxes;
}

bool IsTrimmed(char16_t c) {
    return c == u' ' || c == u'\r' || c == u'\n';
}

} // namespace

BOOL CFilterEditCtrl::Create(const char16_t* historyPath, const RECT& rect, CWnd* parent) {
    m_historyPath = historyPath;
    if (!CComboBox::Create(WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_TABSTOP | CBS_DROPDOWN | CBS_AUTOHSCROLL,
                           rect, parent, IDC_LOGIN_FILTER))
        return FALSE;
    // The child at client point (10,10) is taken as the edit field. If there is none, or the point
    // hits the combo itself, nothing is subclassed and m_editField is left as it was.
    HWND edit = ::ChildWindowFromPoint(m_hWnd, POINT{10, 10});
    if (edit && edit != m_hWnd) {
        m_editField = edit;
        // The map entry is made before the procedure is swapped, so the first message routed to
        // EditProc already finds its box.
        Boxes()[edit] = this;
        // SetWindowLongPtrW returns the previous procedure. EditProc forwards other messages to
        // it, and OnDestroy puts it back.
        m_editProc = reinterpret_cast<WNDPROC>(
            ::SetWindowLongPtrW(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(EditProc)));
    }
    ResetContent();
    // ResetContent empties the list first. AddString then appends each entry, so the list has the
    // same order as the file.
    ReadHistory();
    return TRUE;
}

LRESULT CFilterEditCtrl::EditProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto it = Boxes().find(hwnd);
    CFilterEditCtrl* box = it == Boxes().end() ? nullptr : it->second;
    // A handle that is not in the map goes to DefWindowProcW, because there is no saved procedure
    // to call.
    if (!box) return ::DefWindowProcW(hwnd, message, wParam, lParam);
    if (message == WM_RBUTTONDOWN) {
        ::SetFocus(hwnd);
    } else if (message == WM_CONTEXTMENU) {
        HMENU menu = ::LoadMenuW(nullptr, MAKEINTRESOURCEW(IDR_LOGIN_FILTER_MENU));
        if (menu) {
            // The popup's commands go to the combo's parent window. Returning 0 keeps the edit
            // field's own context menu from showing.
            HWND dialog = ::GetParent(box->m_hWnd);
            ::TrackPopupMenu(::GetSubMenu(menu, 0), TPM_RIGHTBUTTON, GET_X_LPARAM(lParam),
                             GET_Y_LPARAM(lParam), 0, dialog, nullptr);
            ::DestroyMenu(menu);
        }
        return 0;
    }
    return ::CallWindowProcW(box->m_editProc, hwnd, message, wParam, lParam);
}

CString CFilterEditCtrl::GetText() const {
    CString text;
    const int n = GetWindowTextLength();
    if (n > 0) {
        // GetBuffer(n) reserves n characters, GetWindowText is given n+1 to leave room for the
        // terminator, and ReleaseBuffer(n) fixes the length.
        GetWindowText(text.GetBuffer(n), n + 1);
        text.ReleaseBuffer(n);
    }
    return text;
}

CString CFilterEditCtrl::GetFilterText() {
    // A box that is not created or not visible gives an empty filter.
    return m_hWnd && IsWindowVisible() ? GetText() : CString();
}

void CFilterEditCtrl::AddCurrentText() {
    // The dirty mark is set before the checks, so even empty or over-long text causes a write when
    // the box is destroyed.
    m_dirty = 1;
    const CString text = GetText();
    if (text.IsEmpty() || text.GetLength() >= kMaxEntryLength) return;
    // Removing an equal entry first leaves only one copy, and the new entry goes to the top. When
    // the list is full, the insert makes the count kMaxWritten+1, and the loop deletes the last
    // entry.
    RemoveEntry(text);
    InsertString(0, text);
    while (GetCount() > kMaxWritten) DeleteString(kMaxWritten);
    SetCurSel(0);
}

void CFilterEditCtrl::RemoveEntry(const CString& text) {
    m_dirty = 1;
    if (text.IsEmpty()) return;
    // Only the first kMaxWritten entries are searched, and only the first match is deleted.
    const int n = std::min(GetCount(), kMaxWritten);
    for (int i = 0; i < n; ++i) {
        CString entry;
        GetLBText(i, entry);
        if (entry == text) {
            DeleteString(i);
            return;
        }
    }
}

void CFilterEditCtrl::ReadHistory() {
    FILE* f = _wfopen(m_historyPath, u"rb");
    if (!f) return;
    std::vector<char16_t> units;
    unsigned char pair[2];
    while (fread(pair, 1, 2, f) == 2) units.push_back(static_cast<char16_t>(pair[0] | (pair[1] << 8)));
    fclose(f);
    // Lines as a wide-text reader gives them: at most 1023 units at a time.
    size_t i = 0;
    while (i < units.size()) {
        std::u16string piece;
        // A piece ends at LF or after 1023 units. A longer line is split into several pieces, and
        // each piece is handled as its own entry.
        while (i < units.size() && piece.size() < 1023) {
            piece += units[i++];
            if (piece.back() == u'\n') break;
        }
        // A piece that begins with a NUL unit is skipped.
        if (piece.empty() || piece[0] == 0) continue;
        size_t end = piece.size();
        while (end > 0 && IsTrimmed(piece[end - 1])) --end;
        piece.resize(end);
        // This is the same length bound as in AddCurrentText, so only entries shorter than
        // kMaxEntryLength are loaded.
        if (!piece.empty() && piece.size() < static_cast<size_t>(kMaxEntryLength)) AddString(piece.c_str());
    }
}

void CFilterEditCtrl::WriteHistory() {
    // Written beside the old history, which it replaces only when whole: a
    // failure keeps the old one, and says so.
    auto failed = [&](const CString& reason) {
        CString text;
        text.Format(u"ログインフィルタの履歴を保存できません(ファイル名:%s)\n%s", m_historyPath.GetString(),
                    reason.GetString());
        ::MessageBoxW(nullptr, text.GetString(), u"Error", MB_ICONERROR);
    };
    SafeSave save;
    // safesave_begin supplies a temporary path. The list is written there, and safesave_commit
    // replaces the history file; on failure safesave_abort discards the temporary file.
    if (!safesave_begin(&save, m_historyPath)) return failed(write_failure_reason_of_code(GetLastError()));
    FILE* f = _wfopen(save.temp_path, u"wb");
    if (!f) return failed(write_failure_reason(errno));
    std::string bytes;
    const int n = std::min(GetCount(), kMaxWritten);
    for (int i = 0; i < n; ++i) {
        CString entry;
        GetLBText(i, entry);
        // Each entry ends with LF and is written as little-endian unit pairs, the encoding
        // ReadHistory decodes.
        std::u16string line = std::u16string(entry.GetString()) + u"\n";
        for (char16_t c : line) {
            bytes += static_cast<char>(c & 0xFF);
            bytes += static_cast<char>(c >> 8);
        }
    }
    bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    int err = ok ? 0 : errno;
    // A close error is recorded only when the write succeeded, so the errno of the first failure
    // is the one reported.
    if (fclose(f) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        safesave_abort(&save);
        return failed(write_failure_reason(err));
    }
    if (!safesave_commit(&save)) failed(write_failure_reason_of_code(GetLastError()));
}

void CFilterEditCtrl::OnDestroy() {
    // The history is written only when the list was changed.
    if (m_dirty == 1) WriteHistory();
    if (m_editField) {
        ::SetWindowLongPtrW(m_editField, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_editProc));
        Boxes().erase(m_editField);
        m_editField = nullptr;
    }
    CComboBox::OnDestroy();
}

LRESULT CFilterEditCtrl::OnCtlColorEdit(WPARAM wParam, LPARAM) {
    LRESULT brush = Default();
    // Default supplies the brush, which is returned unchanged; only the text color changes.
    if (m_patternValid == 0) ::SetTextColor(reinterpret_cast<HDC>(wParam), RGB(255, 0, 0));
    return brush;
}
