// The edit control: single- and multi-line text in UTF-16 units with CR LF
// line breaks, painted through GDI; selection, keys, the mouse, the system
// clipboard, undo, the Japanese context menu and Windows' notifications.
// Multi-line text breaks at its line ends and, without ES_AUTOHSCROLL, wraps
// at the client width: after the last blank that fits, else before the first
// character that does not.
#include <algorithm>
#include <string>
#include <vector>

#include "win32/clipboard.h"
#include "win32/dialog.h"
#include "win32/gdi.h"
#include "win32/ime.h"
#include "win32/menu.h"
#include "control_internal.h"
#include "wnd_internal.h"

namespace win32ctl {

namespace {

// Keeps one EditState per window, created on WM_NCCREATE and freed on WM_NCDESTROY, and EditProc
// answers the messages by reading and editing it. Text edits go through ReplaceSelection, which
// cuts the input to the limit and takes the undo snapshot, and then through Changed, which marks
// the text modified, repaints, moves the caret and notifies the parent. Layout is not stored:
// Lines splits the text into rows again on each call, and LineOf, PosFromPoint, the key handler
// and the painter work from those rows, with pixel widths measured by TextWidth. Caret and text
// moves are followed by UpdateCaret, which keeps the scroll offsets, the scroll bar and the system
// caret in step.
struct EditState {
    // The font set by WM_SETFONT; null means the DC's default font in measuring and painting.
    HFONT font = nullptr;
    std::u16string text;
    // The selection runs between anchor (the fixed end) and caret (the moving end), in UTF-16
    // units. Either one may be the smaller, so readers use SelStart and SelEnd.
    int anchor = 0, caret = 0;
    int scroll = 0; // pixels scrolled off the left
    int top = 0;    // the first line shown (multi-line)
    // The most units ReplaceSelection and WM_SETTEXT let the text hold; EM_LIMITTEXT with zero
    // restores this value.
    int limit = 0x7FFFFFFE;
    // Set by Changed and cleared by WM_SETTEXT; EM_GETMODIFY and EM_SETMODIFY read and write it.
    bool modified = false;
    bool focused = false;
    // True while a left-button drag holds the mouse capture; mouse moves then extend the
    // selection.
    bool selecting = false;
    // Zero shows the text masked with '*'; Shown and EM_GETPASSWORDCHAR apply that default.
    char16_t passwordChar = 0;
    // The whole text before the last undoable edit. Undo swaps it with the text, so a second undo
    // restores the edit.
    std::u16string undoText;
    bool canUndo = false;
};

EditState* StateOf(HWND hwnd) {
    return win32ctl::StateOf<EditState>(hwnd);
}

bool IsMulti(HWND hwnd) {
    return (GetWindowLongW(hwnd, GWL_STYLE) & ES_MULTILINE) != 0;
}

// A line: its first unit and its length without the line end.
struct Span {
    // start is an index into EditState::text; length counts no CR or LF.
    int start, length;
};

// Pixels left blank at the left of the text; painting, the caret and hit testing all add it.
const int kEditMargin = 2;

// A multi-line edit without ES_AUTOHSCROLL wraps its lines at the client width.
bool Wraps(HWND hwnd) {
    LONG style = GetWindowLongW(hwnd, GWL_STYLE);
    return (style & ES_MULTILINE) && !(style & ES_AUTOHSCROLL);
}

// Only these two characters give a wrap point; other punctuation never splits a row.
bool IsBlank(char16_t c) {
    return c == u' ' || c == u'\t';
}

// Breaks the line [start, end) into rows of at most width pixels: after the
// last blank that fits (blanks at the break hang past the edge), else before
// the first character that does not fit; every row holds one character at least.
void WrapLine(HDC dc, const std::u16string& t, int start, int end, int width, std::vector<Span>* out) {
    // An empty line still yields one row, so a blank line keeps its place and its height.
    if (start == end) {
        out->push_back({start, 0});
        return;
    }
    while (start < end) {
        int x = 0, i = start, afterBlank = -1;
        while (i < end) {
            // A high surrogate with its low half still inside the line is measured as one
            // character of two units.
            int n = t[size_t(i)] >= 0xD800 && t[size_t(i)] <= 0xDBFF && i + 1 < end ? 2 : 1;
            SIZE ext{0, 0};
            GetTextExtentPoint32W(dc, t.c_str() + i, n, &ext);
            // A blank never ends a row, even past the width, so blanks hang off the edge. The i >
            // start test forces at least one character onto each row, even one wider than the
            // width.
            if (x + ext.cx > width && i > start && !IsBlank(t[size_t(i)])) break;
            x += ext.cx;
            i += n;
            // Remembers the position just past the latest blank, the break point if a later
            // character overflows.
            if (IsBlank(t[size_t(i - 1)])) afterBlank = i;
        }
        // With width 10 and 4-pixel characters, "ab cd" passes a and b (8 px), lets the blank hang
        // to 12 px, then stops at c, so the row is "ab " and "cd" starts the next. Without a
        // blank, "abcd" breaks before c, giving "ab".
        int brk = i >= end ? end : afterBlank > start ? afterBlank : i;
        out->push_back({start, brk - start});
        start = brk;
    }
}

// Lines end at LF, a CR before it included; a single-line edit has one. A
// wrapping edit's lines are its rows.
std::vector<Span> Lines(HWND hwnd, const EditState* s) {
    std::vector<Span> out;
    const std::u16string& t = s->text;
    int n = int(t.size());
    // A single-line edit treats the whole text, any CR or LF included, as one line.
    if (!IsMulti(hwnd)) return {{0, n}};
    HDC dc = nullptr;
    HGDIOBJ old = nullptr;
    int width = 0;
    if (Wraps(hwnd)) {
        RECT r;
        GetClientRect(hwnd, &r);
        // The wrap width leaves the margin on both sides and is at least one pixel, so a tiny
        // window still gives one character a row.
        width = std::max(1, int(r.right) - 2 * kEditMargin);
        dc = GetDC(hwnd);
        // The DC must carry the control's font, or the measured widths would not match what
        // WM_PAINT draws.
        if (s->font) old = SelectObject(dc, s->font);
    }
    // Without wrapping each line end gives one span; with wrapping the line is passed to WrapLine,
    // which may add several rows.
    auto add = [&](int from, int to) {
        if (dc)
            WrapLine(dc, t, from, to, width, &out);
        else
            out.push_back({from, to - from});
    };
    int start = 0;
    for (int i = 0; i < n; ++i)
        if (t[size_t(i)] == u'\n') {
            // A CR just before the LF is left out of the line's length, so "ab\r\ncd" gives spans
            // {0,2} and {4,2}.
            add(start, i > start && t[size_t(i - 1)] == u'\r' ? i - 1 : i);
            start = i + 1;
        }
    // The text after the last LF is always a line, so text ending in a line break has an empty
    // last line and empty text has one line.
    add(start, n);
    if (dc) {
        if (old) SelectObject(dc, old);
        ReleaseDC(hwnd, dc);
    }
    return out;
}

// Returns the last line starting at or before pos, scanning from the first. At a wrap point the
// position belongs to the row that begins there, not the row that ends there.
int LineOf(const std::vector<Span>& lines, int pos) {
    int i = 0;
    while (i + 1 < int(lines.size()) && lines[size_t(i + 1)].start <= pos) ++i;
    return i;
}

int SelStart(const EditState* s) {
    return std::min(s->anchor, s->caret);
}
int SelEnd(const EditState* s) {
    return std::max(s->anchor, s->caret);
}

// ES_PASSWORD counts only on a single-line edit; a multi-line edit always shows its text.
bool IsPassword(HWND hwnd) {
    return (GetWindowLongW(hwnd, GWL_STYLE) & (ES_PASSWORD | ES_MULTILINE)) == ES_PASSWORD;
}

std::u16string Shown(HWND hwnd, const EditState* s) {
    // One mask character per UTF-16 unit keeps shown positions equal to text positions, so a
    // surrogate pair shows two masks.
    if (IsPassword(hwnd)) return std::u16string(s->text.size(), s->passwordChar ? s->passwordChar : u'*');
    return s->text;
}

// Each call takes and releases its own DC with the control's font selected; a count of zero or
// less measures nothing.
int TextWidth(HWND hwnd, const EditState* s, const char16_t* t, int count) {
    if (count <= 0) return 0;
    HDC dc = GetDC(hwnd);
    HGDIOBJ old = s->font ? SelectObject(dc, s->font) : nullptr;
    SIZE ext{0, 0};
    GetTextExtentPoint32W(dc, t, count, &ext);
    if (old) SelectObject(dc, old);
    ReleaseDC(hwnd, dc);
    return ext.cx;
}

int LineHeight(HWND hwnd, const EditState* s) {
    TEXTMETRICW tm = FontMetrics(hwnd, s->font);
    // Falls back to 16 pixels when the metrics give no positive height, so the line maths never
    // divides by zero.
    return tm.tmHeight > 0 ? tm.tmHeight : 16;
}

// The input method composes in the control's own font (the DC's default
// font when none was set), at the caret.
void ComposeInOwnFont(HWND hwnd, const EditState* s) {
    LOGFONTW lf{};
    HGDIOBJ font = s->font ? static_cast<HGDIOBJ>(s->font) : GetStockObject(SYSTEM_FONT);
    // Gives up unless GetObjectW filled a whole LOGFONTW, so the input method is never handed a
    // partial font.
    if (GetObjectW(font, sizeof lf, &lf) != static_cast<int>(sizeof lf)) return;
    ImmSetCompositionFontW(ImmGetContext(hwnd), &lf);
}

int VisibleLines(HWND hwnd, const EditState* s) {
    RECT r;
    GetClientRect(hwnd, &r);
    // Rows start at y = 1, hence the pixel taken off the height. A 100-pixel client with 16-pixel
    // lines shows 99 / 16 = 6 lines, and the result is never below 1.
    return std::max(1, int(r.bottom - 1) / LineHeight(hwnd, s));
}

// The vertical bar of a multi-line edit: one unit a line.
void SyncBar(HWND hwnd, const EditState* s, int lineCount) {
    // Only a window with WS_VSCROLL has a bar to update.
    if (!(GetWindowLongW(hwnd, GWL_STYLE) & WS_VSCROLL)) return;
    SCROLLINFO si{};
    si.cbSize = sizeof si;
    // SIF_DISABLENOSCROLL keeps the bar visible but disabled when every line fits.
    si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_DISABLENOSCROLL;
    si.nMin = 0;
    si.nMax = lineCount - 1;
    si.nPage = UINT(VisibleLines(hwnd, s));
    si.nPos = s->top;
    SetScrollInfo(hwnd, SB_VERT, &si, TRUE);
}

void ScrollTo(HWND hwnd, EditState* s, int top) {
    int count = int(Lines(hwnd, s).size());
    // The top is clamped so the last page is full: with 20 lines and 6 visible, the top stays
    // within 0 to 14.
    top = std::clamp(top, 0, std::max(0, count - VisibleLines(hwnd, s)));
    // An unchanged top returns before repainting or touching the bar.
    if (top == s->top) return;
    s->top = top;
    InvalidateRect(hwnd, nullptr, TRUE);
    SyncBar(hwnd, s, count);
}

// Scrolls the caret into view and places the system caret on it.
void UpdateCaret(HWND hwnd, EditState* s) {
    bool multi = IsMulti(hwnd);
    // A single-line edit without focus has no caret and no scrolling to keep; a multi-line one
    // still scrolls so its bar and top stay right.
    if (!s->focused && !multi) return;
    std::vector<Span> lines = Lines(hwnd, s);
    int li = LineOf(lines, s->caret);
    std::u16string shown = Shown(hwnd, s);
    const Span& line = lines[size_t(li)];
    // x is the caret's pixel offset from the start of its row, measured in the shown text so a
    // mask lines up.
    int x = TextWidth(hwnd, s, shown.c_str() + line.start, s->caret - line.start);
    RECT r;
    GetClientRect(hwnd, &r);
    int width = r.right - 2 * kEditMargin;
    int oldScroll = s->scroll, oldTop = s->top;
    // Past the right edge the view scrolls just far enough to show the caret at the last pixel.
    // With width 300 and scroll 0, a caret at x = 400 sets scroll to 101.
    if (x - s->scroll > width - 1) s->scroll = x - width + 1;
    // Left of the view it scrolls back to put the caret a third of the width in, not at the edge.
    // With width 300, scroll 100 and x = 50, scroll becomes max(0, 50 - 100) = 0.
    if (x - s->scroll < 0) s->scroll = std::max(0, x - width / 3);
    if (Wraps(hwnd)) s->scroll = 0; // the rows fit the width
    int h = LineHeight(hwnd, s);
    if (multi) {
        int visible = VisibleLines(hwnd, s);
        // Vertically the view moves just enough to bring the caret's row to the top or bottom
        // edge.
        if (li < s->top) s->top = li;
        if (li >= s->top + visible) s->top = li - visible + 1;
        s->top = std::clamp(s->top, 0, std::max(0, int(lines.size()) - 1));
        SyncBar(hwnd, s, int(lines.size()));
    }
    // Only a changed offset forces a full repaint; a caret move alone does not.
    if (oldScroll != s->scroll || oldTop != s->top) InvalidateRect(hwnd, nullptr, TRUE);
    if (s->focused)
        SetCaretPos(kEditMargin + x - s->scroll, multi ? 1 + (li - s->top) * h : (r.bottom - h) / 2);
}

// Snaps a position off the middle of a surrogate pair or a CR LF.
int Snap(const std::u16string& t, int pos) {
    pos = std::clamp(pos, 0, int(t.size()));
    if (pos > 0 && pos < int(t.size())) {
        char16_t c = t[size_t(pos)], p = t[size_t(pos - 1)];
        // A position between the two halves of a surrogate pair, or between CR and LF, moves back
        // to the start of that pair.
        if ((c >= 0xDC00 && c <= 0xDFFF && p >= 0xD800 && p <= 0xDBFF) || (c == u'\n' && p == u'\r')) --pos;
    }
    return pos;
}

// The positions one step left and right of pos: a surrogate pair and a CR LF are one step.
int StepLeft(const std::u16string& t, int pos) {
    if (pos <= 0) return 0;
    --pos;
    if (pos > 0) {
        char16_t c = t[size_t(pos)], p = t[size_t(pos - 1)];
        // From just after "\r\n" in "ab\r\n", position 4 steps to 3, sees LF after CR, and lands
        // on 2.
        if ((c >= 0xDC00 && c <= 0xDFFF && p >= 0xD800 && p <= 0xDBFF) || (c == u'\n' && p == u'\r')) --pos;
    }
    return pos;
}
int StepRight(const std::u16string& t, int pos) {
    int n = int(t.size());
    if (pos >= n) return n;
    ++pos;
    if (pos < n) {
        char16_t c = t[size_t(pos)], p = t[size_t(pos - 1)];
        if ((c >= 0xDC00 && c <= 0xDFFF && p >= 0xD800 && p <= 0xDBFF) || (c == u'\n' && p == u'\r')) ++pos;
    }
    return pos;
}

// EN_CHANGE goes out only if the window survived EN_UPDATE, since the parent's handler may destroy
// the control.
void Changed(HWND hwnd, EditState* s) {
    s->modified = true;
    InvalidateRect(hwnd, nullptr, TRUE);
    UpdateCaret(hwnd, s);
    Notify(hwnd, EN_UPDATE);
    if (IsWindow(hwnd)) Notify(hwnd, EN_CHANGE);
}

// Replaces the selection with text (cut to the limit); true when the text changed.
bool ReplaceSelection(HWND hwnd, EditState* s, std::u16string text, bool undoable) {
    int a = SelStart(s), b = SelEnd(s);
    // room is the limit less the units that stay: with limit 10, 8 units and 2 of them selected,
    // up to 4 units may go in.
    size_t room = size_t(std::max(0, s->limit - (int(s->text.size()) - (b - a))));
    if (text.size() > room) {
        text.resize(room);
        // After the cut a trailing high surrogate or CR is dropped, so the limit never leaves half
        // a pair or a CR without its LF.
        if (!text.empty() && text.back() >= 0xD800 && text.back() <= 0xDBFF) text.pop_back();
        if (!text.empty() && text.back() == u'\r') text.pop_back();
        Notify(hwnd, EN_MAXTEXT);
        // EN_MAXTEXT goes to the parent, which may destroy the control; then nothing more is
        // touched.
        if (!IsWindow(hwnd)) return false;
    }
    // An empty selection replaced by nothing is no change: no snapshot, and false, so the caller
    // skips Changed.
    if (a == b && text.empty()) return false;
    // The snapshot is the whole text, so undo has one level and reverts only the latest undoable
    // edit.
    if (undoable) {
        s->undoText = s->text;
        s->canUndo = true;
    }
    s->text.replace(size_t(a), size_t(b - a), text);
    // Both ends go just after the inserted text, which leaves no selection.
    s->anchor = s->caret = a + int(text.size());
    return true;
}

std::u16string ClipboardText() {
    std::u16string out;
    if (!OpenClipboard(nullptr)) return out;
    if (HANDLE h = GetClipboardData(CF_UNICODETEXT)) {
        if (auto* p = static_cast<const char16_t*>(GlobalLock(h))) {
            // Copies the clipboard text up to its terminator while the handle is locked; failures
            // at any step leave the result empty.
            out = p;
            GlobalUnlock(h);
        }
    }
    CloseClipboard();
    return out;
}

// Puts the selection on the system clipboard; a password never leaves the control.
bool EditCopy(HWND hwnd, EditState* s) {
    int a = SelStart(s), b = SelEnd(s);
    if (a == b || IsPassword(hwnd)) return false;
    if (!OpenClipboard(hwnd)) return false;
    bool ok = false;
    if (EmptyClipboard()) {
        // One more unit than the selection holds the terminating zero CF_UNICODETEXT needs.
        HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, SIZE_T(b - a + 1) * sizeof(char16_t));
        if (auto* p = h ? static_cast<char16_t*>(GlobalLock(h)) : nullptr) {
            std::copy(s->text.begin() + a, s->text.begin() + b, p);
            p[b - a] = 0;
            GlobalUnlock(h);
            ok = SetClipboardData(CF_UNICODETEXT, h) != nullptr;
            // Once SetClipboardData succeeds the clipboard owns the memory; only on failure is it
            // freed here.
            if (!ok) GlobalFree(h);
        }
    }
    CloseClipboard();
    return ok;
}

void EditPaste(HWND hwnd, EditState* s) {
    if (GetWindowLongW(hwnd, GWL_STYLE) & ES_READONLY) return;
    std::u16string t = ClipboardText();
    if (!IsMulti(hwnd)) {
        // A single-line edit keeps only what comes before the first CR or LF of the pasted text.
        size_t nl = t.find_first_of(u"\r\n");
        if (nl != std::u16string::npos) t.resize(nl);
    }
    if (ReplaceSelection(hwnd, s, t, true)) Changed(hwnd, s);
}

void EditClear(HWND hwnd, EditState* s) {
    if (GetWindowLongW(hwnd, GWL_STYLE) & ES_READONLY) return;
    // With no selection nothing happens; a selection is deleted as one undoable edit.
    if (SelStart(s) != SelEnd(s) && ReplaceSelection(hwnd, s, u"", true)) Changed(hwnd, s);
}

void SelectAll(HWND hwnd, EditState* s) {
    s->anchor = 0;
    s->caret = int(s->text.size());
    InvalidateRect(hwnd, nullptr, TRUE);
    UpdateCaret(hwnd, s);
}

// The position nearest a client point.
int PosFromPoint(HWND hwnd, EditState* s, int x, int y) {
    std::vector<Span> lines = Lines(hwnd, s);
    int li = 0;
    // The row under y counts from the first visible row and is clamped to the text, so a point
    // above or below the view picks the first or last row.
    if (IsMulti(hwnd)) li = std::clamp(s->top + (y - 1) / LineHeight(hwnd, s), 0, int(lines.size()) - 1);
    const Span& line = lines[size_t(li)];
    std::u16string shown = Shown(hwnd, s);
    const char16_t* p = shown.c_str() + line.start;
    // Converts x from client pixels to pixels from the start of the row.
    x += s->scroll - kEditMargin;
    int best = 0;
    for (int i = 1; i <= line.length; ++i) {
        int w = TextWidth(hwnd, s, p, i);
        int prev = TextWidth(hwnd, s, p, i - 1);
        // Position i wins once x reaches the middle of unit i. With 10-pixel units and x = 14,
        // position 1 wins (middle 5) but not 2 (middle 15).
        if (x >= (prev + w) / 2) best = i;
        // Stops once the units before i start right of x, as no later position can be nearer.
        if (prev > x) break;
    }
    // Snap keeps the result off the middle of a surrogate pair or a CR LF.
    return Snap(s->text, line.start + best);
}

// The position on another line at the same distance from the left.
int PosOnLine(HWND hwnd, EditState* s, int line) {
    std::vector<Span> lines = Lines(hwnd, s);
    const Span& from = lines[size_t(LineOf(lines, s->caret))];
    int x = TextWidth(hwnd, s, s->text.c_str() + from.start, s->caret - from.start);
    int h = LineHeight(hwnd, s);
    // Aims at the middle of the target row, relative to the current top. Callers scroll first so
    // that row lies in the view, or PosFromPoint would clamp it.
    return PosFromPoint(hwnd, s, x - s->scroll + kEditMargin, 1 + (line - s->top) * h + h / 2);
}

// Anything but a blank or a line end counts, so punctuation belongs to the word next to it.
bool IsWordChar(char16_t c) {
    return c != u' ' && c != u'\t' && c != u'\r' && c != u'\n';
}

// Command ids of the context menu: the messages they send.
const UINT kSelectAll = EM_SETSEL;

void ContextMenu(HWND hwnd, EditState* s, LPARAM lParam) {
    DWORD style = DWORD(GetWindowLongW(hwnd, GWL_STYLE));
    bool readOnly = (style & ES_READONLY) != 0, password = IsPassword(hwnd);
    bool sel = SelStart(s) != SelEnd(s);
    // Focus comes first so the caret exists for a keyboard menu; SetFocus runs handlers that may
    // destroy the window, hence the check.
    if (GetFocus() != hwnd) SetFocus(hwnd);
    if (!IsWindow(hwnd)) return;
    HMENU menu = CreatePopupMenu();
    auto item = [&](UINT id, const char16_t* text, bool enabled) {
        AppendMenuW(menu, MF_STRING | (enabled ? 0u : UINT(MF_GRAYED)), id, text);
    };
    // Items are disabled rather than left out, so the menu keeps its shape; a password edit never
    // offers Cut or Copy.
    item(WM_UNDO, u"元に戻す(&U)", s->canUndo && !readOnly);
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    item(WM_CUT, u"切り取り(&T)", sel && !readOnly && !password);
    item(WM_COPY, u"コピー(&C)", sel && !password);
    item(WM_PASTE, u"貼り付け(&P)", !readOnly && IsClipboardFormatAvailable(CF_UNICODETEXT));
    item(WM_CLEAR, u"削除(&D)", sel && !readOnly);
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    // Select all is disabled only when the selection already covers all the text.
    item(kSelectAll, u"すべて選択(&A)", !(SelStart(s) == 0 && SelEnd(s) == int(s->text.size())));
    POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    // An lParam of -1 means the menu came from the keyboard, with no mouse point to use.
    if (lParam == -1) {
        // From the keyboard: at the caret.
        GetCaretPos(&p);
        ClientToScreen(hwnd, &p);
    }
    // TPM_RETURNCMD hands back the chosen id instead of posting WM_COMMAND, and TPM_NONOTIFY keeps
    // menu notifications from the owner; zero means nothing was chosen.
    UINT cmd = UINT(TrackPopupMenu(menu, TPM_LEFTALIGN | TPM_RIGHTBUTTON | TPM_RETURNCMD | TPM_NONOTIFY, p.x,
                                   p.y, 0, hwnd, nullptr));
    DestroyMenu(menu);
    // The control may be gone after the menu's message loop; the command goes out only if it still
    // exists.
    if (!cmd || !IsWindow(hwnd)) return;
    if (cmd == kSelectAll)
        SendMessageW(hwnd, EM_SETSEL, 0, -1);
    else
        SendMessageW(hwnd, cmd, 0, 0);
}

// What an input method asks of the text around the caret: the caret's line
// (IMR_DOCUMENTFEED: the caret as the target, a selection inside the line
// as the composition range); the selection inside one line to reconvert
// (IMR_RECONVERTSTRING: the caret goes to its start); and the range it
// replaces in that line, which becomes the selection with the caret at its
// start (IMR_CONFIRMRECONVERTSTRING). A password tells nothing.
LRESULT InputMethodRequest(HWND hwnd, EditState* s, WPARAM what, LPARAM lParam) {
    // Returning zero refuses the request, so a password edit gives the input method nothing.
    if (IsPassword(hwnd)) return 0;
    const std::vector<Span> lines = Lines(hwnd, s);
    const Span line = lines[size_t(LineOf(lines, s->caret))];
    const char16_t* text = s->text.c_str() + line.start;
    auto* rs = reinterpret_cast<RECONVERTSTRING*>(lParam);
    if (what == IMR_RECONVERTSTRING) {
        const int from = SelStart(s), n = SelEnd(s) - from;
        // The buffer size is the 32-byte header (eight DWORDs) plus two bytes a unit plus a
        // two-byte terminator; 3 selected units need 40 bytes.
        const DWORD size = DWORD(n) * 2 + 34;
        // An empty selection, or one that crosses into another line, is refused.
        if (n == 0 || LineOf(lines, from) != LineOf(lines, from + n)) return 0;
        // A null buffer is the size query; the input method asks again with a buffer of that size.
        if (!rs) return LRESULT(size);
        if (rs->dwSize < size) return 0;
        *rs = RECONVERTSTRING{size, 0, DWORD(n), 32, DWORD(n), 0, DWORD(n), 0};
        auto* out = reinterpret_cast<char16_t*>(reinterpret_cast<BYTE*>(rs) + 32);
        std::copy(s->text.c_str() + from, s->text.c_str() + from + n, out);
        out[n] = 0;
        // The selection stays, with the caret moved to its start.
        s->anchor = from + n, s->caret = from;
        UpdateCaret(hwnd, s);
        // A nonzero result tells the input method the buffer was filled.
        return lParam;
    }
    const DWORD size = DWORD(line.length) * 2 + 34;
    if (what == IMR_DOCUMENTFEED) {
        if (!rs) return LRESULT(size);
        if (rs->dwSize < size) return 0;
        int from = SelStart(s), to = SelEnd(s);
        // A selection reaching outside the caret's line is not given; the composition range
        // shrinks to the caret.
        if (from < line.start || to > line.start + line.length) from = to = s->caret;
        *rs = RECONVERTSTRING{size,
                              0,
                              DWORD(line.length),
                              32,
                              DWORD(to - from),
                              DWORD(from - line.start) * 2,
                              0,
                              DWORD(s->caret - line.start) * 2};
        auto* out = reinterpret_cast<char16_t*>(reinterpret_cast<BYTE*>(rs) + 32);
        std::copy(text, text + line.length, out);
        out[line.length] = 0;
        return LRESULT(size);
    }
    // The confirm is refused unless the string is exactly the caret's line, sits past the header,
    // and the range is whole units inside it.
    if (what != IMR_CONFIRMRECONVERTSTRING || !rs || rs->dwStrLen != DWORD(line.length) ||
        rs->dwStrOffset < 32 || rs->dwCompStrOffset % 2 ||
        rs->dwCompStrOffset / 2 + rs->dwCompStrLen > rs->dwStrLen)
        return 0;
    const auto* told = reinterpret_cast<const char16_t*>(reinterpret_cast<const BYTE*>(rs) + rs->dwStrOffset);
    // The text handed back must match the line as it is now, so a range computed for other text is
    // never applied.
    if (!std::equal(told, told + line.length, text)) return 0;
    // The given range becomes the selection, with the caret at its start and the anchor at its
    // end.
    s->caret = line.start + int(rs->dwCompStrOffset / 2);
    s->anchor = s->caret + int(rs->dwCompStrLen);
    InvalidateRect(hwnd, nullptr, TRUE);
    UpdateCaret(hwnd, s);
    return 1;
}

} // namespace

LRESULT EditProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    // Before WM_NCCREATE and after WM_NCDESTROY there is no state, and those messages get default
    // handling.
    EditState* s = StateOf(hwnd);
    DWORD style = DWORD(GetWindowLongW(hwnd, GWL_STYLE));
    switch (msg) {
    case WM_NCCREATE: {
        auto* n = CreateState<EditState>(hwnd);
        auto* cs = reinterpret_cast<CREATESTRUCTW*>(lParam);
        // A window name given as a resource id is ignored; only a real string becomes the text.
        if (cs && cs->lpszName && !IS_INTRESOURCE(cs->lpszName)) n->text = cs->lpszName;
        return TRUE;
    }
    case WM_NCDESTROY: DestroyState<EditState>(hwnd); return 0;
    }
    // Messages arriving when no state is attached go to the default procedure.
    if (!s) return DefWindowProcW(hwnd, msg, wParam, lParam);
    bool readOnly = (style & ES_READONLY) != 0;
    bool multi = (style & ES_MULTILINE) != 0;
    switch (msg) {
    case WM_SETFONT:
        s->font = reinterpret_cast<HFONT>(wParam);
        ComposeInOwnFont(hwnd, s);
        // A nonzero lParam asks for an immediate redraw in the new font.
        if (lParam) InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case WM_SIZE:
        // Wrapped rows follow the width.
        if (Wraps(hwnd)) {
            InvalidateRect(hwnd, nullptr, TRUE);
            // ScrollTo clamps the top to the new row count. It updates the bar only when the top
            // moves, hence the SyncBar that follows.
            ScrollTo(hwnd, s, s->top);
            SyncBar(hwnd, s, int(Lines(hwnd, s).size()));
        }
        break;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(s->font);
    case WM_GETDLGCODE: {
        // Characters, arrows and EM_SETSEL are always claimed; a single-line edit leaves Tab,
        // Enter and Escape to the dialog.
        LRESULT code = DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
        if (!multi) return code;
        code |= DLGC_WANTALLKEYS;
        // In a dialog, Tab and Escape keep their meaning, and Enter too
        // without ES_WANTRETURN; with Ctrl, Enter and Tab go into the text.
        auto* m = reinterpret_cast<const MSG*>(lParam);
        // The MSG pointer may be null, and only key-down messages change the answer.
        if (m && m->message == WM_KEYDOWN) {
            bool ctrl = GetKeyState(VK_CONTROL) < 0;
            if (m->wParam == VK_ESCAPE || (m->wParam == VK_TAB && !ctrl) ||
                (m->wParam == VK_RETURN && !ctrl && !(style & ES_WANTRETURN)))
                code &= ~LRESULT(DLGC_WANTALLKEYS);
        }
        return code;
    }
    case WM_SETTEXT: {
        s->text = lParam ? reinterpret_cast<LPCWSTR>(lParam) : u"";
        // Text longer than the limit is cut to it.
        if (int(s->text.size()) > s->limit && s->limit >= 0) s->text.resize(size_t(s->limit));
        s->anchor = s->caret = 0;
        s->scroll = 0;
        s->top = 0;
        // New text resets the selection, the scroll, the undo snapshot and the modified flag.
        s->canUndo = false;
        s->modified = false;
        InvalidateRect(hwnd, nullptr, TRUE);
        UpdateCaret(hwnd, s);
        Notify(hwnd, EN_UPDATE);
        if (IsWindow(hwnd)) Notify(hwnd, EN_CHANGE);
        return TRUE;
    }
    case WM_GETTEXT: {
        if (wParam == 0 || !lParam) return 0;
        auto* buf = reinterpret_cast<LPWSTR>(lParam);
        // wParam counts units with the terminator: a buffer of 5 gets 4 units and a zero, and 4 is
        // returned.
        size_t n = std::min<size_t>(s->text.size(), wParam - 1);
        std::copy_n(s->text.data(), n, buf);
        buf[n] = 0;
        return LRESULT(n);
    }
    case WM_GETTEXTLENGTH: return LRESULT(s->text.size());
    case EM_GETSEL: {
        if (wParam) *reinterpret_cast<DWORD*>(wParam) = DWORD(SelStart(s));
        if (lParam) *reinterpret_cast<DWORD*>(lParam) = DWORD(SelEnd(s));
        // The return packs both ends into 16-bit halves; the pointers get the full values.
        return MAKELONG(SelStart(s), SelEnd(s));
    }
    case EM_SETSEL: {
        int a = int(wParam), b = int(lParam);
        int n = int(s->text.size());
        // A negative start drops the selection, leaving the caret where it was.
        if (a < 0) {
            s->anchor = s->caret = Snap(s->text, s->caret);
        } else {
            // A negative or too-large end selects to the end, so (0, -1) selects everything. Start
            // and end keep their order, so an end below the start puts the caret first.
            if (b < 0 || b > n) b = n;
            a = std::min(a, n);
            s->anchor = a;
            s->caret = b;
        }
        InvalidateRect(hwnd, nullptr, TRUE);
        UpdateCaret(hwnd, s);
        return 0;
    }
    case EM_REPLACESEL:
        // A nonzero wParam makes the replacement undoable.
        if (ReplaceSelection(hwnd, s, lParam ? reinterpret_cast<LPCWSTR>(lParam) : u"", wParam != 0))
            Changed(hwnd, s);
        return 0;
    // Zero restores the default; the limit applies to later edits and leaves longer text as it is.
    case EM_LIMITTEXT: s->limit = wParam ? int(std::min<WPARAM>(wParam, 0x7FFFFFFE)) : 0x7FFFFFFE; return 0;
    case EM_GETLIMITTEXT: return s->limit;
    case EM_SETREADONLY:
        // The style read at the top of this message is the base for the change.
        SetWindowLongW(hwnd, GWL_STYLE, LONG(wParam ? style | ES_READONLY : style & ~DWORD(ES_READONLY)));
        InvalidateRect(hwnd, nullptr, TRUE);
        return TRUE;
    case EM_GETMODIFY: return s->modified;
    case EM_SETMODIFY: s->modified = wParam != 0; return 0;
    case EM_SETPASSWORDCHAR:
        s->passwordChar = char16_t(wParam);
        // Setting a character turns ES_PASSWORD on; zero turns it off.
        SetWindowLongW(hwnd, GWL_STYLE, LONG(wParam ? style | ES_PASSWORD : style & ~DWORD(ES_PASSWORD)));
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    // A password style with no character set answers with the '*' it shows.
    case EM_GETPASSWORDCHAR: return (style & ES_PASSWORD) ? (s->passwordChar ? s->passwordChar : u'*') : 0;
    case EM_CANUNDO: return s->canUndo;
    case EM_GETLINECOUNT: return LRESULT(Lines(hwnd, s).size());
    case EM_LINEINDEX: {
        std::vector<Span> lines = Lines(hwnd, s);
        // A negative line means the caret's line; a line past the end gives -1. With wrapping,
        // lines are rows.
        int line = int(wParam) < 0 ? LineOf(lines, s->caret) : int(wParam);
        return line < int(lines.size()) ? lines[size_t(line)].start : -1;
    }
    case EM_LINEFROMCHAR: {
        std::vector<Span> lines = Lines(hwnd, s);
        return LineOf(lines, int(wParam) < 0 ? SelStart(s) : int(wParam));
    }
    case EM_LINELENGTH: {
        std::vector<Span> lines = Lines(hwnd, s);
        // A negative wParam counts the unselected units on the lines the selection touches. With
        // lines "abcd" at 0 and "efgh" at 6, selecting 2 to 7 gives 2 + (10 - 7) = 5.
        if (int(wParam) < 0) {
            // The units of the selection's lines that are not selected.
            const Span& a = lines[size_t(LineOf(lines, SelStart(s)))];
            const Span& b = lines[size_t(LineOf(lines, SelEnd(s)))];
            return (SelStart(s) - a.start) + (b.start + b.length - std::min(SelEnd(s), b.start + b.length));
        }
        return lines[size_t(LineOf(lines, int(wParam)))].length;
    }
    case EM_GETLINE: {
        // The buffer's first WORD gives its size in units; no terminator is written.
        std::vector<Span> lines = Lines(hwnd, s);
        if (!lParam || wParam >= lines.size()) return 0;
        auto* buf = reinterpret_cast<LPWSTR>(lParam);
        // The copy overwrites this size word with the line's text.
        WORD room = *reinterpret_cast<const WORD*>(buf);
        const Span& line = lines[wParam];
        int n = std::min<int>(line.length, room);
        std::copy_n(s->text.data() + line.start, n, buf);
        return n;
    }
    case EM_GETFIRSTVISIBLELINE: return multi ? s->top : 0;
    case EM_LINESCROLL:
        if (!multi) return FALSE;
        // Only the vertical count in lParam is used.
        ScrollTo(hwnd, s, s->top + int(lParam));
        return TRUE;
    case EM_SCROLLCARET: UpdateCaret(hwnd, s); return TRUE;
    case WM_VSCROLL: {
        if (!multi) return 0;
        int page = VisibleLines(hwnd, s);
        switch (LOWORD(wParam)) {
        case SB_LINEUP: ScrollTo(hwnd, s, s->top - 1); break;
        case SB_LINEDOWN: ScrollTo(hwnd, s, s->top + 1); break;
        case SB_PAGEUP: ScrollTo(hwnd, s, s->top - page); break;
        case SB_PAGEDOWN: ScrollTo(hwnd, s, s->top + page); break;
        case SB_THUMBTRACK:
        // The thumb position comes from HIWORD, so it is a 16-bit value.
        case SB_THUMBPOSITION: ScrollTo(hwnd, s, int(HIWORD(wParam))); break;
        case SB_TOP: ScrollTo(hwnd, s, 0); break;
        // A large line number that ScrollTo clamps to the last page.
        case SB_BOTTOM: ScrollTo(hwnd, s, 0x7FFF); break;
        }
        return 0;
    }
    case WM_MOUSEWHEEL:
        if (!multi) return DefWindowProcW(hwnd, msg, wParam, lParam);
        // Each notch of WHEEL_DELTA scrolls three lines, up for a positive delta; integer division
        // makes smaller deltas scroll nothing, and -240 scrolls down six.
        ScrollTo(hwnd, s, s->top - GET_WHEEL_DELTA_WPARAM(wParam) / WHEEL_DELTA * 3);
        return 0;
    case WM_UNDO:
    case EM_UNDO:
        if (s->canUndo && !readOnly) {
            // Swapping keeps the replaced text as the new snapshot, so canUndo stays true and undo
            // toggles between the two.
            std::swap(s->text, s->undoText);
            s->anchor = s->caret = int(s->text.size());
            Changed(hwnd, s);
        }
        // TRUE is returned whether or not anything was undone.
        return TRUE;
    case WM_CLEAR: EditClear(hwnd, s); return 0;
    case WM_CUT:
        if (readOnly || IsPassword(hwnd)) return 0;
        // The selection is deleted only if the copy worked, so a clipboard failure loses no text.
        if (EditCopy(hwnd, s)) EditClear(hwnd, s);
        return 0;
    case WM_COPY: EditCopy(hwnd, s); return 0;
    case WM_PASTE: EditPaste(hwnd, s); return 0;
    case WM_CONTEXTMENU: ContextMenu(hwnd, s, lParam); return 0;
    case WM_IME_REQUEST: return InputMethodRequest(hwnd, s, wParam, lParam);
    case WM_SETFOCUS: {
        s->focused = true;
        ComposeInOwnFont(hwnd, s);
        // The caret must exist before UpdateCaret places it and before it is shown; it is one
        // pixel wide and a line high.
        CreateCaret(hwnd, nullptr, 1, LineHeight(hwnd, s));
        UpdateCaret(hwnd, s);
        ShowCaret(hwnd);
        // The selection is drawn only with focus or ES_NOHIDESEL, so gaining focus repaints.
        InvalidateRect(hwnd, nullptr, TRUE);
        Notify(hwnd, EN_SETFOCUS);
        return 0;
    }
    case WM_KILLFOCUS:
        s->focused = false;
        // Losing focus destroys the caret and repaints to hide the selection.
        DestroyCaret();
        InvalidateRect(hwnd, nullptr, TRUE);
        Notify(hwnd, EN_KILLFOCUS);
        return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
        // SetFocus may run handlers that destroy the window, hence the check before using the
        // state.
        if (GetFocus() != hwnd) SetFocus(hwnd);
        if (!IsWindow(hwnd)) return 0;
        int pos = PosFromPoint(hwnd, s, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
        if (msg == WM_LBUTTONDBLCLK) {
            // A double click selects the run of word characters around the point; it starts no
            // drag.
            int a = pos, b = pos;
            while (a > 0 && IsWordChar(s->text[size_t(a - 1)])) --a;
            while (b < int(s->text.size()) && IsWordChar(s->text[size_t(b)])) ++b;
            s->anchor = a;
            s->caret = b;
        } else {
            s->caret = pos;
            // With Shift the old anchor stays, extending the selection to the click.
            if (!(wParam & MK_SHIFT)) s->anchor = pos;
            s->selecting = true;
            // Capture keeps mouse moves coming while the button is held outside the window.
            SetCapture(hwnd);
        }
        InvalidateRect(hwnd, nullptr, TRUE);
        UpdateCaret(hwnd, s);
        return 0;
    }
    case WM_MOUSEMOVE:
        if (s->selecting) {
            // Points outside the window are clamped to the first or last row by PosFromPoint.
            s->caret = PosFromPoint(hwnd, s, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
            InvalidateRect(hwnd, nullptr, TRUE);
            UpdateCaret(hwnd, s);
        }
        return 0;
    case WM_LBUTTONUP:
        if (s->selecting) {
            s->selecting = false;
            ReleaseCapture();
        }
        return 0;
    // Losing capture to another window ends the drag, even without WM_LBUTTONUP.
    case WM_CAPTURECHANGED: s->selecting = false; return 0;
    case WM_SYSKEYDOWN:
        // Shift+F10 arrives as a system key; it opens the menu as from the keyboard, at the caret.
        if (wParam == VK_F10 && GetKeyState(VK_SHIFT) < 0) {
            SendMessageW(hwnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(hwnd), -1);
            return 0;
        }
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    case WM_KEYDOWN: {
        bool shift = GetKeyState(VK_SHIFT) < 0;
        bool ctrl = GetKeyState(VK_CONTROL) < 0;
        const std::u16string& t = s->text;
        int n = int(t.size());
        // Movement keys compute the new caret in to and share the update at the end; edits and
        // commands return early.
        int to = s->caret;
        std::vector<Span> lines = Lines(hwnd, s);
        int li = LineOf(lines, s->caret);
        const Span& line = lines[size_t(li)];
        switch (wParam) {
        case VK_LEFT:
            // Without Shift an existing selection collapses to its start, not one step left of the
            // caret.
            if (!shift && SelStart(s) != SelEnd(s))
                to = SelStart(s);
            else if (to > 0) {
                to = StepLeft(t, to);
                if (ctrl)
                    while (to > 0 && IsWordChar(t[size_t(to - 1)])) --to;
            }
            break;
        case VK_RIGHT:
            if (!shift && SelStart(s) != SelEnd(s))
                to = SelEnd(s);
            else if (to < n) {
                to = StepRight(t, to);
                if (ctrl)
                    while (to < n && IsWordChar(t[size_t(to)])) ++to;
            }
            break;
        // In a multi-line edit Home and End use the caret's row, or the whole text with Ctrl.
        case VK_HOME: to = multi && !ctrl ? line.start : 0; break;
        case VK_END: to = multi && !ctrl ? line.start + line.length : n; break;
        case VK_UP:
            if (!multi) {
                to = 0;
            } else if (li > 0) {
                // Scrolling first keeps the target row in the view, so PosOnLine's point lands on
                // it.
                if (li - 1 < s->top) ScrollTo(hwnd, s, li - 1);
                to = PosOnLine(hwnd, s, li - 1);
            }
            break;
        case VK_DOWN:
            if (!multi) {
                to = n;
            } else if (li + 1 < int(lines.size())) {
                if (li + 1 >= s->top + VisibleLines(hwnd, s))
                    ScrollTo(hwnd, s, li + 2 - VisibleLines(hwnd, s));
                to = PosOnLine(hwnd, s, li + 1);
            }
            break;
        case VK_PRIOR:
        case VK_NEXT: {
            if (!multi) return 0;
            int page = VisibleLines(hwnd, s) * (wParam == VK_PRIOR ? -1 : 1);
            // The caret moves a page of rows, clamped to the text, and the view scrolls by the
            // same page.
            int target = std::clamp(li + page, 0, int(lines.size()) - 1);
            ScrollTo(hwnd, s, s->top + page);
            to = PosOnLine(hwnd, s, target);
            break;
        }
        case VK_DELETE:
            if (readOnly) return 0;
            // Shift+Delete cuts; read-only already returned above.
            if (shift) {
                SendMessageW(hwnd, WM_CUT, 0, 0);
                return 0;
            }
            // With no selection, the next step (a whole surrogate pair or CR LF) is selected and
            // deleted.
            if (SelStart(s) == SelEnd(s) && s->caret < n) {
                s->anchor = s->caret;
                s->caret = StepRight(t, s->caret);
            }
            if (ReplaceSelection(hwnd, s, u"", true)) Changed(hwnd, s);
            return 0;
        case VK_INSERT:
            // Shift+Insert pastes and Ctrl+Insert copies, through the same messages as the menu.
            if (shift) SendMessageW(hwnd, WM_PASTE, 0, 0);
            if (ctrl) SendMessageW(hwnd, WM_COPY, 0, 0);
            return 0;
        case VK_APPS: SendMessageW(hwnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(hwnd), -1); return 0;
        // Other keys change neither the caret nor the selection.
        default: return 0;
        }
        s->caret = to;
        if (!shift) s->anchor = to;
        InvalidateRect(hwnd, nullptr, TRUE);
        UpdateCaret(hwnd, s);
        return 0;
    }
    case WM_CHAR: {
        char16_t c = char16_t(wParam);
        switch (c) {
        case 1: SelectAll(hwnd, s); return 0; // Ctrl+A
        // Ctrl+C, Ctrl+V, Ctrl+X and Ctrl+Z arrive as these control characters and map to the
        // clipboard and undo messages.
        case 3: SendMessageW(hwnd, WM_COPY, 0, 0); return 0;
        case 22: SendMessageW(hwnd, WM_PASTE, 0, 0); return 0;
        case 24: SendMessageW(hwnd, WM_CUT, 0, 0); return 0;
        case 26: SendMessageW(hwnd, WM_UNDO, 0, 0); return 0;
        case 8:
            if (readOnly) return 0;
            // Backspace with no selection deletes one step left, a surrogate pair or CR LF as a
            // whole.
            if (SelStart(s) == SelEnd(s) && s->caret > 0) {
                s->anchor = s->caret;
                s->caret = StepLeft(s->text, s->caret);
            }
            if (ReplaceSelection(hwnd, s, u"", true)) Changed(hwnd, s);
            return 0;
        case u'\r':
        case u'\n': // Enter, and Ctrl+Enter
        case u'\t':
            if (!multi) return 0;
            if (readOnly) {
                MessageBeep(0);
                return 0;
            }
            // Enter, from CR or from Ctrl+Enter's LF, always inserts CR LF, so the text keeps one
            // kind of line break.
            if (ReplaceSelection(hwnd, s, c == u'\t' ? u"\t" : u"\r\n", true)) Changed(hwnd, s);
            return 0;
        }
        // Other control characters and DEL are dropped without a beep.
        if (c < 0x20 || c == 0x7F) return 0;
        if (readOnly) {
            MessageBeep(0);
            return 0;
        }
        // ES_NUMBER accepts only the ASCII digits.
        if ((style & ES_NUMBER) && !(c >= u'0' && c <= u'9')) {
            MessageBeep(0);
            return 0;
        }
        // ES_UPPERCASE and ES_LOWERCASE change ASCII letters only.
        if (style & ES_UPPERCASE && c >= u'a' && c <= u'z') c = char16_t(c - 32);
        if (style & ES_LOWERCASE && c >= u'A' && c <= u'Z') c = char16_t(c + 32);
        // Each character is its own undoable edit, so undo reverts only the latest one typed.
        if (ReplaceSelection(hwnd, s, std::u16string(1, c), true)) Changed(hwnd, s);
        return 0;
    }
    case WM_ENABLE: InvalidateRect(hwnd, nullptr, TRUE); return 0;
    // WM_PAINT fills the whole client area itself, so the background is not erased first.
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        RECT r;
        GetClientRect(hwnd, &r);
        bool enabled = IsWindowEnabled(hwnd);
        // Read-only and disabled edits ask the parent for static colours; the text colour is read
        // from the DC after the parent has set it.
        HBRUSH br = CtlColor(hwnd, dc, readOnly || !enabled ? WM_CTLCOLORSTATIC : WM_CTLCOLOREDIT);
        COLORREF textColor = enabled ? GetTextColor(dc) : GetSysColor(COLOR_GRAYTEXT);
        COLORREF bk = GetBkColor(dc);
        FillRect(dc, &r, br);
        HGDIOBJ old = s->font ? SelectObject(dc, s->font) : nullptr;
        std::u16string shown = Shown(hwnd, s);
        int h = LineHeight(hwnd, s);
        int x0 = kEditMargin - s->scroll;
        int a = SelStart(s), b = SelEnd(s);
        // The selection shows only with focus or ES_NOHIDESEL, and only when it is not empty.
        bool showSel = (s->focused || (style & ES_NOHIDESEL)) && a != b;
        SetBkMode(dc, OPAQUE);
        std::vector<Span> lines = Lines(hwnd, s);
        int first = multi ? s->top : 0;
        for (int li = first; li < int(lines.size()); ++li) {
            // Multi-line rows stack from y = 1 below the top row; a single line is centred
            // vertically.
            int y = multi ? 1 + (li - first) * h : (r.bottom - h) / 2;
            if (multi && y >= r.bottom) break;
            const Span& line = lines[size_t(li)];
            int end = line.start + line.length;
            auto run = [&](int from, int to, bool sel) {
                if (to <= from) return;
                // Each run is placed by measuring the shown text from the row's start, so the runs
                // join where one unbroken string would.
                int x = x0 + TextWidth(hwnd, s, shown.c_str() + line.start, from - line.start);
                SetTextColor(dc, sel ? GetSysColor(COLOR_HIGHLIGHTTEXT) : textColor);
                SetBkColor(dc, sel ? GetSysColor(COLOR_HIGHLIGHT) : bk);
                ExtTextOutW(dc, x, y, 0, nullptr, shown.c_str() + from, UINT(to - from), nullptr);
            };
            // A row that the selection touches is drawn as three runs, the middle one in highlight
            // colours; empty runs draw nothing.
            if (showSel && a < end && b > line.start) {
                int sa = std::max(a, line.start), sb = std::min(b, end);
                run(line.start, sa, false);
                run(sa, sb, true);
                run(sb, end, false);
            } else {
                run(line.start, end, false);
            }
        }
        if (old) SelectObject(dc, old);
        EndPaint(hwnd, &ps);
        return 0;
    }
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

} // namespace win32ctl
