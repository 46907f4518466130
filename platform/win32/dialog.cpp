// The dialog manager: templates, creation, modal loops, default buttons and
// keyboard navigation.
#include "win32/dialog.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>

#include "win32/backend.h"
#include "win32/errors.h"
#include "win32/sysinfo.h"
#include "win32/wstring.h"
#include "wnd_internal.h"

namespace win32bk {
// Declared here for RunModal, which hands activation back to the owner after its loop.
void ActivateWindow(HWND hwnd);
}

namespace {

// One entry per dialog window, keyed by handle in States() from just after creation until
// WM_NCDESTROY; IsDialog is only the presence of an entry.
struct DlgState {
    HFONT font = nullptr;
    // When true, the font was created from the template here and is deleted at WM_NCDESTROY.
    bool ownFont = false;
    // Dialog base units in pixels: one horizontal dialog unit is base.cx / 4 and one vertical unit
    // is base.cy / 8.
    SIZE base{8, 16};
    // The control that had the focus when the dialog was last deactivated or created, restored on
    // activation and WM_SETFOCUS.
    HWND lastFocus = nullptr;
    // Read only when hasDefId is set; until DM_SETDEFID, IDOK acts as the default.
    WORD defId = 0;
    bool hasDefId = false;
    // Set by EndDialog together with result; RunModal's loop polls both through DialogEnded.
    bool ended = false;
    INT_PTR result = 0;
    // Set only for DialogBoxParamW with an integer resource name; 0 otherwise.
    int templateId = 0;
    // A dialog given less room than its content (a sheet's page, a dialog
    // larger than the screen) scrolls it: the content's size, and the point
    // of the content at the client area's corner.
    bool scrolls = false;
    // Guards FitContent against running again inside itself through the WM_SIZE that showing or
    // hiding a bar sends.
    bool fitting = false;
    SIZE content{0, 0};
    POINT at{0, 0};
};

// A single hook for all modal dialogs; SetModalHook replaces it and does not chain.
win32dlg::ModalHook g_modalHook = nullptr;

// Guards only the map. std::map keeps an element's address across inserts of other keys, so a
// pointer from StateOf stays valid until that dialog's own entry is erased.
std::mutex g_lock;
std::map<HWND, DlgState>& States() {
    static std::map<HWND, DlgState> m;
    return m;
}
DlgState* StateOf(HWND dlg) {
    std::lock_guard<std::mutex> lock(g_lock);
    auto it = States().find(dlg);
    return it == States().end() ? nullptr : &it->second;
}

// --- Template reading -------------------------------------------------------------------

struct Reader {
    // Bounds-checked little reader over the template bytes; size is the limit and at is the read
    // position.
    const BYTE* p;
    size_t size;
    size_t at = 0;
    bool ok = true;
    // Failure is sticky: once a read would pass size, ok stays false and every later read returns
    // 0. For example, at 10 with size 11, word() fails and any read after it fails too.
    bool need(size_t n) {
        if (!ok || at + n > size) ok = false;
        return ok;
    }
    WORD word() {
        if (!need(2)) return 0;
        WORD v;
        memcpy(&v, p + at, 2);
        at += 2;
        return v;
    }
    DWORD dword() {
        if (!need(4)) return 0;
        DWORD v;
        memcpy(&v, p + at, 4);
        at += 4;
        return v;
    }
    short sword() { return static_cast<short>(word()); }
    BYTE byte() {
        if (!need(1)) return 0;
        return p[at++];
    }
    // Reads UTF-16 units up to a zero unit. Running off the end returns what was read so far, with
    // ok left false.
    std::u16string sz() {
        std::u16string s;
        for (;;) {
            WORD c = word();
            if (!ok || c == 0) break;
            s.push_back(char16_t(c));
        }
        return s;
    }
    // A string or an ordinal: 0xFFFF then the ordinal.
    std::u16string szOrOrd(WORD* ord) {
        *ord = 0;
        // Peeks at the first unit without moving, so a plain string is then read from its start by
        // sz().
        if (!need(2)) return {};
        WORD first;
        memcpy(&first, p + at, 2);
        if (first == 0xFFFF) {
            at += 2;
            *ord = word();
            return {};
        }
        return sz();
    }
    // Rounds at up to a multiple of 4 (18 becomes 20, 20 stays), because each item in a dialog
    // template begins on a DWORD boundary.
    void align4() { at = (at + 3) & ~size_t(3); }
};

// The predefined class ordinals of dialog templates. Any other ordinal returns null, and
// ParseTemplate then rejects the template.
const char16_t* PredefinedClass(WORD ord) {
    switch (ord) {
    case 0x80: return u"Button";
    case 0x81: return u"Edit";
    case 0x82: return u"Static";
    case 0x83: return u"ListBox";
    case 0x84: return u"ScrollBar";
    case 0x85: return u"ComboBox";
    }
    return nullptr;
}

// Compares ASCII case-insensitively. The buffer holds 64 units, so a longer class name is cut
// short and never matches.
bool IsClass(HWND hwnd, const char16_t* name) {
    char16_t buf[64];
    int n = GetClassNameW(hwnd, buf, 64);
    std::u16string a(buf, size_t(n > 0 ? n : 0));
    std::u16string b(name);
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char16_t x = a[i] >= u'A' && a[i] <= u'Z' ? char16_t(a[i] + 32) : a[i];
        char16_t y = b[i] >= u'A' && b[i] <= u'Z' ? char16_t(b[i] + 32) : b[i];
        if (x != y) return false;
    }
    return true;
}

// The control is given the key from the message and the message itself; with no message, both are
// zero.
UINT DlgCode(HWND ctl, MSG* msg) {
    return UINT(SendMessageW(ctl, WM_GETDLGCODE, msg ? msg->wParam : 0, reinterpret_cast<LPARAM>(msg)));
}

bool Usable(HWND h) {
    return IsWindowVisible(h) && IsWindowEnabled(h);
}

// The dialog's direct child containing hwnd.
HWND DirectChild(HWND dlg, HWND hwnd) {
    while (hwnd && GetParent(hwnd) != dlg) hwnd = GetParent(hwnd);
    // The ancestor that is a direct child of the dialog, or null when hwnd is not below dlg.
    return hwnd;
}

// The controls in tab order: creation order.
std::vector<HWND> Children(HWND dlg) {
    std::vector<HWND> out;
    for (HWND c = GetWindow(dlg, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) out.push_back(c);
    // The sibling walk is reversed so the list runs in the order the tab navigation follows.
    std::reverse(out.begin(), out.end());
    return out;
}

// Declared ahead because FocusControl, defined first, calls it.
void SetDefaultButtonLook(HWND dlg, HWND newFocus);

// --- Scrolled content ---------------------------------------------------------------------

// Shows the content of a scrolling dialog from the point given (kept within
// the content): the controls move, the bars follow.
void ScrollTo(HWND dlg, POINT to) {
    // The target is clamped to 0 through content minus client. With content 600 high and a client
    // 400 high, y stays in 0..200, so asking for 250 gives 200. Content smaller than the client
    // pins the target to 0.
    DlgState* st = StateOf(dlg);
    if (!st || !st->scrolls) return;
    RECT c;
    GetClientRect(dlg, &c);
    to.x = std::clamp<LONG>(to.x, 0, std::max<LONG>(st->content.cx - c.right, 0));
    to.y = std::clamp<LONG>(to.y, 0, std::max<LONG>(st->content.cy - c.bottom, 0));
    const POINT from = st->at;
    st->at = to;
    // Moving the view down by 50 shifts the controls up by 50, hence from minus to. Nothing moves
    // when the position is unchanged.
    if (to.x != from.x || to.y != from.y) ScrollWindow(dlg, from.x - to.x, from.y - to.y, nullptr, nullptr);
    const LONG style = GetWindowLongW(dlg, GWL_STYLE);
    if (style & WS_HSCROLL) SetScrollPos(dlg, SB_HORZ, to.x, TRUE);
    if (style & WS_VSCROLL) SetScrollPos(dlg, SB_VERT, to.y, TRUE);
}

// The bars a scrolling dialog needs for its content in its room now.
void FitContent(HWND dlg) {
    // Works out w and h as the client size with no bars, by adding back the bars shown now. A
    // vertical bar is needed when the content is taller than h. A horizontal bar is needed when
    // the content is wider than what is left after any vertical bar, and it can in turn force the
    // vertical one. Room 300x200 with 16-pixel bars: content 290x195 needs none, and content
    // 310x195 needs both, because 195 > 200 - 16.
    DlgState* st = StateOf(dlg);
    if (!st || !st->scrolls || st->fitting) return;
    st->fitting = true;
    const int barW = GetSystemMetrics(SM_CXVSCROLL), barH = GetSystemMetrics(SM_CYHSCROLL);
    const LONG style = GetWindowLongW(dlg, GWL_STYLE);
    RECT c;
    GetClientRect(dlg, &c);
    const int w = c.right + ((style & WS_VSCROLL) ? barW : 0),
              h = c.bottom + ((style & WS_HSCROLL) ? barH : 0);
    const SIZE content = st->content;
    bool vert = content.cy > h;
    const bool horz = content.cx > w - (vert ? barW : 0);
    vert = vert || (horz && content.cy > h - barH);
    ShowScrollBar(dlg, SB_VERT, vert);
    ShowScrollBar(dlg, SB_HORZ, horz);
    GetClientRect(dlg, &c);
    // The range is 0 through content - 1 with the client size after the bars changed as the page,
    // so the largest position is the content size minus the page.
    SCROLLINFO si{sizeof si, SIF_RANGE | SIF_PAGE, 0, int(content.cy) - 1, UINT(c.bottom), 0, 0};
    if (vert) SetScrollInfo(dlg, SB_VERT, &si, TRUE);
    si.nMax = int(content.cx) - 1;
    si.nPage = UINT(c.right);
    if (horz) SetScrollInfo(dlg, SB_HORZ, &si, TRUE);
    // Showing bars and setting their info send messages that can run the dialog's code, so the
    // state is looked up again and the work stops if the dialog is gone.
    if ((st = StateOf(dlg)) == nullptr) return;
    st->fitting = false;
    // Re-clamps the shown point for the new client size.
    ScrollTo(dlg, st->at);
}

// A bar of a scrolling dialog moved by the user: where it shows the content from.
void Scrolled(HWND dlg, int bar, WPARAM wParam) {
    DlgState* st = StateOf(dlg);
    if (!st) return;
    SCROLLINFO si{sizeof si, SIF_ALL, 0, 0, 0, 0, 0};
    GetScrollInfo(dlg, bar, &si);
    // A line is one base height vertically or two base widths horizontally, and a page is the
    // visible part minus one line but at least one line. With nPage 300 and base.cy 16, a page
    // step is 284.
    const LONG line = bar == SB_VERT ? st->base.cy : st->base.cx * 2;
    const LONG page = std::max<LONG>(LONG(si.nPage) - line, line);
    LONG pos = bar == SB_VERT ? st->at.y : st->at.x;
    switch (LOWORD(wParam)) {
    case SB_LINEUP: pos -= line; break;
    case SB_LINEDOWN: pos += line; break;
    case SB_PAGEUP: pos -= page; break;
    case SB_PAGEDOWN: pos += page; break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: pos = si.nTrackPos; break;
    case SB_TOP: pos = 0; break;
    // SB_BOTTOM asks for nMax, which ScrollTo clamps to content minus client. Codes such as
    // SB_ENDSCROLL fall to default and change nothing.
    case SB_BOTTOM: pos = si.nMax; break;
    default: return;
    }
    // Only the axis of the bar that moved changes.
    POINT to = st->at;
    (bar == SB_VERT ? to.y : to.x) = pos;
    ScrollTo(dlg, to);
}

// The control (its direct child of the dialog) scrolled into view, with a
// margin of four dialog units where the content has it.
void ScrollIntoView(HWND dlg, HWND ctl) {
    // Maps the child's rectangle into content coordinates by adding the shown point. It is then
    // padded by base.cx sideways and base.cy / 2 up and down, which is four dialog units each way.
    // The right and bottom edges are brought in first, then the left and top, so for a control
    // larger than the client its top-left corner wins.
    DlgState* st = StateOf(dlg);
    HWND child = DirectChild(dlg, ctl);
    if (!st || !st->scrolls || !child || child == dlg) return;
    RECT r, c;
    GetWindowRect(child, &r);
    MapWindowPoints(nullptr, dlg, reinterpret_cast<POINT*>(&r), 2);
    OffsetRect(&r, st->at.x, st->at.y);
    InflateRect(&r, st->base.cx, st->base.cy / 2);
    GetClientRect(dlg, &c);
    POINT to = st->at;
    if (r.right > to.x + c.right) to.x = r.right - c.right;
    if (r.left < to.x) to.x = r.left;
    if (r.bottom > to.y + c.bottom) to.y = r.bottom - c.bottom;
    if (r.top < to.y) to.y = r.top;
    ScrollTo(dlg, to);
}

// An edit control (DLGC_HASSETSEL) gets all its text selected before the focus, and the
// default-button look and scroll position then follow the new focus.
void FocusControl(HWND dlg, HWND ctl) {
    if (!ctl) return;
    if (DlgCode(ctl, nullptr) & DLGC_HASSETSEL) SendMessageW(ctl, EM_SETSEL, 0, -1);
    SetFocus(ctl);
    SetDefaultButtonLook(dlg, ctl);
    ScrollIntoView(dlg, ctl);
}

// A push button with the focus shows as the default; otherwise the default id does.
void SetDefaultButtonLook(HWND dlg, HWND focus) {
    // With no DM_SETDEFID, IDOK is the default id. When the focus is a push button, only that
    // button looks default; otherwise the button whose id matches does. BM_SETSTYLE is sent only
    // to buttons whose look changes.
    DlgState* st = StateOf(dlg);
    WORD defId = st && st->hasDefId ? st->defId : IDOK;
    UINT focusCode = focus ? DlgCode(focus, nullptr) : 0;
    for (HWND c : Children(dlg)) {
        UINT code = DlgCode(c, nullptr);
        if (!(code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON))) continue;
        bool def = (focusCode & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) ? c == focus
                                                                             : GetDlgCtrlID(c) == int(defId);
        bool isDef = (code & DLGC_DEFPUSHBUTTON) != 0;
        if (def != isDef) SendMessageW(c, BM_SETSTYLE, def ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON, TRUE);
    }
}

// Sends a click of control id to the dialog, or beeps when its control is disabled.
void ClickId(HWND dlg, int id) {
    // A missing control still sends WM_COMMAND, with a null lParam, so IDCANCEL reaches the dialog
    // even without a Cancel button. A disabled control only beeps.
    HWND ctl = GetDlgItem(dlg, id);
    if (ctl && !IsWindowEnabled(ctl)) {
        MessageBeep(0);
        return;
    }
    SendMessageW(dlg, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(ctl));
}

// Folds ASCII lower case and both full-width letter ranges to ASCII upper case, so 0xFF41 and
// 0xFF21 both become 'A'.
char16_t Fold(char16_t c) {
    if (c >= u'a' && c <= u'z') return char16_t(c - 32);
    if (c >= 0xFF41 && c <= 0xFF5A) return char16_t(c - 0xFF41 + u'A'); // full-width letters
    if (c >= 0xFF21 && c <= 0xFF3A) return char16_t(c - 0xFF21 + u'A');
    return c;
}

// The mnemonic of a control's text: the character after a single '&'.
char16_t Mnemonic(HWND ctl) {
    // "&&" is a literal ampersand and is skipped, and a trailing '&' has no character after it.
    // "Save && &Quit" gives 'Q'. Only the first 255 units of the text are looked at, and 0 means
    // there is no mnemonic.
    char16_t buf[256];
    int n = GetWindowTextW(ctl, buf, 256);
    for (int i = 0; i + 1 < n; ++i) {
        if (buf[i] != u'&') continue;
        if (buf[i + 1] == u'&') {
            ++i;
            continue;
        }
        return Fold(buf[i + 1]);
    }
    return 0;
}

// Alt+letter or a letter outside an edit: clicks the button or focuses the
// tab stop after the label. True when a control matched.
bool DoMnemonic(HWND dlg, char16_t ch) {
    // The first visible control in creation order whose mnemonic matches wins. A static or group
    // box passes focus to the next usable tab stop after it, and still reports a match when there
    // is none. A disabled match is consumed without action. Push buttons are clicked without
    // taking the focus, other buttons are focused and then clicked, and any other control is only
    // focused.
    ch = Fold(ch);
    // A character that folds to 0 cannot match, since 0 means no mnemonic.
    if (!ch) return false;
    std::vector<HWND> kids = Children(dlg);
    for (size_t i = 0; i < kids.size(); ++i) {
        HWND c = kids[i];
        if (!IsWindowVisible(c) || Mnemonic(c) != ch) continue;
        UINT code = DlgCode(c, nullptr);
        if (code & DLGC_STATIC ||
            ((code & DLGC_BUTTON) && (GetWindowLongW(c, GWL_STYLE) & BS_TYPEMASK) == BS_GROUPBOX)) {
            for (size_t j = i + 1; j < kids.size(); ++j) {
                HWND n = kids[j];
                if (Usable(n) && (GetWindowLongW(n, GWL_STYLE) & WS_TABSTOP)) {
                    FocusControl(dlg, n);
                    return true;
                }
            }
            return true;
        }
        if (!IsWindowEnabled(c)) return true;
        if (code & (DLGC_BUTTON | DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON | DLGC_RADIOBUTTON)) {
            if (code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) {
                SendMessageW(c, BM_CLICK, 0, 0);
            } else {
                FocusControl(dlg, c);
                SendMessageW(c, BM_CLICK, 0, 0);
            }
        } else {
            FocusControl(dlg, c);
        }
        return true;
    }
    return false;
}

// Only templates with DS_SETFONT name a font. Points become a negative height, meaning character
// height, at the screen DC's vertical DPI, or 96 when it cannot be read: 9 points at 96 DPI gives
// -12. The face is cut to fit LF_FACESIZE with its terminator, and *own tells the caller it must
// delete the result.
HFONT FontFromTemplate(const win32dlg::Template& t, bool* own) {
    *own = false;
    if (!(t.style & DS_SETFONT)) return nullptr;
    LOGFONTW lf{};
    HDC dc = CreateCompatibleDC(nullptr);
    int dpi = dc ? GetDeviceCaps(dc, LOGPIXELSY) : 96;
    if (dc) DeleteDC(dc);
    if (dpi <= 0) dpi = 96;
    lf.lfHeight = -MulDiv(t.pointSize, dpi, 72);
    lf.lfWeight = t.weight ? t.weight : FW_NORMAL;
    lf.lfItalic = t.italic;
    lf.lfCharSet = t.charset;
    size_t n = std::min<size_t>(t.face.size(), LF_FACESIZE - 1);
    std::copy_n(t.face.data(), n, lf.lfFaceName);
    lf.lfFaceName[n] = 0;
    *own = true;
    return CreateFontIndirectW(&lf);
}

} // namespace

namespace win32dlg {

bool ParseTemplate(const void* data, size_t size, Template* out) {
    if (!data) return false;
    // A size of 0 means the length is unknown, and reading is then bounded at 1 << 24 bytes.
    Reader r{static_cast<const BYTE*>(data), size ? size : (size_t(1) << 24)};
    Template t;
    WORD ver = r.word();
    WORD sig = r.word();
    t.extended = ver == 1 && sig == 0xFFFF;
    WORD count = 0;
    if (t.extended) {
        t.helpId = r.dword();
        t.exStyle = r.dword();
        t.style = r.dword();
    } else {
        r.at = 0;
        t.style = r.dword();
        t.exStyle = r.dword();
    }
    count = r.word();
    t.x = r.sword();
    t.y = r.sword();
    t.cx = r.sword();
    t.cy = r.sword();
    t.menu = r.szOrOrd(&t.menuOrdinal);
    WORD clsOrd = 0;
    t.className = r.szOrOrd(&clsOrd);
    t.title = r.sz();
    if (t.style & DS_SETFONT) {
        t.pointSize = r.word();
        if (t.extended) {
            t.weight = r.word();
            t.italic = r.byte();
            t.charset = r.byte();
        }
        t.face = r.sz();
    }
    // Stops at the first failed read; the count check after the loop then rejects the template.
    for (WORD i = 0; i < count && r.ok; ++i) {
        r.align4();
        Item it;
        if (t.extended) {
            it.helpId = r.dword();
            it.exStyle = r.dword();
            it.style = r.dword();
        } else {
            it.style = r.dword();
            it.exStyle = r.dword();
        }
        it.x = r.sword();
        it.y = r.sword();
        it.cx = r.sword();
        it.cy = r.sword();
        // Extended items carry a DWORD id, plain ones a WORD.
        it.id = t.extended ? r.dword() : r.word();
        WORD ord = 0;
        it.className = r.szOrOrd(&ord);
        if (ord) {
            const char16_t* name = PredefinedClass(ord);
            if (!name) return false;
            it.className = name;
        }
        it.text = r.szOrOrd(&it.textOrdinal);
        // A size word, then that many bytes of creation data. Bytes that run past the end set ok
        // false, and the parse fails.
        WORD extra = r.word();
        if (extra && r.need(extra)) {
            it.creationData.assign(r.p + r.at, r.p + r.at + extra);
            r.at += extra;
        }
        t.items.push_back(std::move(it));
    }
    if (!r.ok || t.items.size() != count) return false;
    *out = std::move(t);
    return true;
}

// Searches for the smallest size that still parses, which takes success to hold for every size
// from the template's true length upward. A template that needs 120 bytes fails at 119 and parses
// at 120, so 120 is returned. Data that does not parse even unbounded returns 0.
size_t TemplateSize(const void* data) {
    Template t;
    if (!data || !ParseTemplate(data, 0, &t)) return 0;
    size_t low = 1, high = size_t(1) << 24;
    while (low < high) {
        size_t mid = low + (high - low) / 2;
        if (ParseTemplate(data, mid, &t))
            high = mid;
        else
            low = mid + 1;
    }
    return low;
}

// The average letter width rounded to nearest over 52 letters: an extent of 312 gives 312 / 26 =
// 12, then (12 + 1) / 2 = 6. The height is tmHeight. A missing font, a missing DC or a
// non-positive result falls back to 8x16.
SIZE BaseUnitsOf(HFONT font) {
    if (!font) return SIZE{8, 16};
    HDC dc = CreateCompatibleDC(nullptr);
    if (!dc) return SIZE{8, 16};
    HGDIOBJ old = SelectObject(dc, font);
    SIZE ext{0, 0};
    static const char16_t letters[] = u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    GetTextExtentPoint32W(dc, letters, 52, &ext);
    TEXTMETRICW tm{};
    GetTextMetricsW(dc, &tm);
    SelectObject(dc, old);
    DeleteDC(dc);
    SIZE s{(ext.cx / 26 + 1) / 2, tm.tmHeight};
    if (s.cx <= 0) s.cx = 8;
    if (s.cy <= 0) s.cy = 16;
    return s;
}

bool IsDialog(HWND hwnd) {
    return StateOf(hwnd) != nullptr;
}

void SetModalHook(ModalHook hook) {
    g_modalHook = hook;
}

void SetTemplateId(HWND dlg, int id) {
    if (DlgState* st = StateOf(dlg)) st->templateId = id;
}

int TemplateId(HWND dlg) {
    DlgState* st = StateOf(dlg);
    return st ? st->templateId : 0;
}

// A window with no dialog state counts as ended, so a modal loop over a destroyed dialog stops.
bool DialogEnded(HWND dlg, INT_PTR* result) {
    DlgState* st = StateOf(dlg);
    if (!st) return true;
    if (result) *result = st->result;
    return st->ended;
}

void SendCancel(HWND dlg) {
    ClickId(dlg, IDCANCEL);
}

// The content size is in pixels. Scrolling is switched on for good and the bars are fitted at
// once.
void LetContentScroll(HWND dlg, SIZE content) {
    DlgState* st = StateOf(dlg);
    if (!st) return;
    st->scrolls = true;
    st->content = content;
    FitContent(dlg);
}

POINT ContentShownFrom(HWND dlg) {
    DlgState* st = StateOf(dlg);
    return st ? st->at : POINT{0, 0};
}

// The work area of the screen holding nearby, shrunk by the part of the frame that lies beyond the
// window rectangle, and kept at least one pixel wide and high.
RECT RoomOnScreen(HWND top, const RECT& nearby) {
    const RECT work = win32bk::ScreenHolding(nearby).work;
    const RECT beyond = win32bk::FrameBeyondRect(top);
    return RECT{work.left + beyond.left, work.top + beyond.top,
                std::max(work.right - beyond.right, work.left + 1),
                std::max(work.bottom - beyond.bottom, work.top + 1)};
}

// Child dialogs are left alone. The size is cut to the room and the position clamped into it, so a
// 300-wide dialog at x 900 on a 1000-wide room moves to x 700. The content recorded for scrolling
// is the client size before the dialog shrinks.
void FitOnScreen(HWND dlg) {
    if (!IsWindow(dlg) || (GetWindowLongW(dlg, GWL_STYLE) & WS_CHILD)) return;
    RECT r, c;
    GetWindowRect(dlg, &r);
    GetClientRect(dlg, &c);
    const RECT work = RoomOnScreen(dlg, r);
    const int w = std::min<int>(r.right - r.left, work.right - work.left),
              h = std::min<int>(r.bottom - r.top, work.bottom - work.top);
    const int x = std::clamp<int>(r.left, work.left, work.right - w),
              y = std::clamp<int>(r.top, work.top, work.bottom - h);
    if (w == r.right - r.left && h == r.bottom - r.top && x == r.left && y == r.top) return;
    // Smaller than it asked for, a dialog that cannot be resized scrolls
    // what it holds; one that can lays itself out again.
    if (w < r.right - r.left || h < r.bottom - r.top)
        if (!(GetWindowLongW(dlg, GWL_STYLE) & WS_THICKFRAME)) LetContentScroll(dlg, SIZE{c.right, c.bottom});
    SetWindowPos(dlg, nullptr, x, y, w, h, SWP_NOZORDER | SWP_NOACTIVATE);
}

} // namespace win32dlg

// --- Creation ---------------------------------------------------------------------------

LONG GetDialogBaseUnits() {
    // Fixed at 8x16, whatever the fonts are.
    return MAKELONG(8, 16);
}

// One horizontal unit is base.cx / 4 pixels and one vertical unit is base.cy / 8, rounded by
// MulDiv. With base 6x13, x 100 becomes 150 and y 50 becomes 81.
BOOL MapDialogRect(HWND dlg, LPRECT r) {
    DlgState* st = StateOf(dlg);
    if (!st || !r) return FALSE;
    r->left = MulDiv(r->left, st->base.cx, 4);
    r->right = MulDiv(r->right, st->base.cx, 4);
    r->top = MulDiv(r->top, st->base.cy, 8);
    r->bottom = MulDiv(r->bottom, st->base.cy, 8);
    return TRUE;
}

// Creates the dialog hidden: WS_VISIBLE is taken from the style so the dialog stays unseen through
// WM_INITDIALOG. It is shown at the end only when allowShow is set and the dialog has not already
// ended. A top-level dialog with a parent is placed relative to the client origin of the parent's
// root window, and with no class named, #32770 is used.
HWND win32dlg::CreateFromTemplate(HINSTANCE inst, LPCDLGTEMPLATEW tmpl, HWND parent, DLGPROC proc,
                                  LPARAM init, bool allowShow) {
    win32dlg::Template t;
    if (!win32dlg::ParseTemplate(tmpl, 0, &t)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    win32bk::EnsureControlClasses();
    bool ownFont = false;
    HFONT font = FontFromTemplate(t, &ownFont);
    SIZE base = win32dlg::BaseUnitsOf(font);
    DWORD style = t.style;
    // A style that is neither child nor popup is overlapped and gets a caption.
    if (!(style & (WS_CHILD | WS_POPUP))) style |= WS_CAPTION;
    bool visible = (style & WS_VISIBLE) != 0;
    style &= ~WS_VISIBLE;
    int cx = MulDiv(t.cx, base.cx, 4), cy = MulDiv(t.cy, base.cy, 8);
    int x = MulDiv(t.x, base.cx, 4), y = MulDiv(t.y, base.cy, 8);
    if (!(style & WS_CHILD) && parent) {
        POINT o{0, 0};
        ClientToScreen(GetAncestor(parent, GA_ROOT), &o);
        x += o.x;
        y += o.y;
    }
    const char16_t* cls = t.className.empty() ? u"#32770" : t.className.c_str();
    DWORD exStyle = t.exStyle | ((style & DS_MODALFRAME) ? WS_EX_DLGMODALFRAME : 0);
    // The template gives the client area; the frame is added around it.
    RECT outer{0, 0, cx, cy};
    AdjustWindowRectEx(&outer, style, FALSE, exStyle);
    HWND dlg = CreateWindowExW(exStyle, cls, t.title.c_str(), style, x, y, outer.right - outer.left,
                               outer.bottom - outer.top, parent, nullptr, inst, nullptr);
    if (!dlg) {
        if (ownFont) DeleteObject(font);
        return nullptr;
    }
    {
        // The state is stored only once the window exists, so messages sent during CreateWindowExW
        // find no state and the default handling works without it.
        std::lock_guard<std::mutex> lock(g_lock);
        DlgState& st = States()[dlg];
        st.font = font;
        st.ownFont = ownFont;
        st.base = base;
        st.content = SIZE{cx, cy};
    }
    // The dialog procedure is installed after creation and so does not see the creation messages.
    SetWindowLongPtrW(dlg, DWLP_DLGPROC, reinterpret_cast<LONG_PTR>(proc));
    // A class's own frame (a menu, a client edge) may still take from the client area.
    RECT client, window;
    GetClientRect(dlg, &client);
    GetWindowRect(dlg, &window);
    if (client.right != cx || client.bottom != cy)
        SetWindowPos(dlg, nullptr, 0, 0, window.right - window.left + cx - client.right,
                     window.bottom - window.top + cy - client.bottom,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    if (font) SendMessageW(dlg, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    for (const win32dlg::Item& it : t.items) {
        DWORD cstyle = it.style | WS_CHILD;
        const char16_t* text = it.text.c_str();
        HWND c = CreateWindowExW(
            it.exStyle, it.className.c_str(), it.textOrdinal ? u"" : text, cstyle, MulDiv(it.x, base.cx, 4),
            MulDiv(it.y, base.cy, 8), MulDiv(it.cx, base.cx, 4), MulDiv(it.cy, base.cy, 8), dlg,
            reinterpret_cast<HMENU>(static_cast<UINT_PTR>(WORD(it.id))), inst,
            it.creationData.empty() ? nullptr : const_cast<BYTE*>(it.creationData.data()));
        // A control's creation can destroy the dialog; creation is then abandoned with null. A
        // control that fails to be created is skipped.
        if (!IsWindow(dlg)) return nullptr;
        if (!c) continue;
        if (font) SendMessageW(c, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
        if (it.textOrdinal && IsClass(c, u"Static")) SendMessageW(c, STM_SETICON, it.textOrdinal, 0);
    }
    // WM_INITDIALOG is told the first tab stop. A nonzero answer focuses the first tab stop,
    // looked up again because the procedure may have changed the controls.
    HWND first = GetNextDlgTabItem(dlg, nullptr, FALSE);
    LRESULT focusFirst = SendMessageW(dlg, WM_INITDIALOG, reinterpret_cast<WPARAM>(first), init);
    if (!IsWindow(dlg)) return nullptr;
    if (focusFirst) {
        first = GetNextDlgTabItem(dlg, nullptr, FALSE);
        if (first) FocusControl(dlg, first);
    }
    // Sets the default-button look for the current focus and remembers that focus for
    // reactivation.
    SetDefaultButtonLook(dlg, GetFocus());
    if (DlgState* st = StateOf(dlg))
        if (GetFocus() && IsChild(dlg, GetFocus())) st->lastFocus = GetFocus();
    // A dialog ended inside WM_INITDIALOG is never shown.
    if (visible && allowShow && !win32dlg::DialogEnded(dlg, nullptr)) {
        win32dlg::FitOnScreen(dlg);
        ShowWindow(dlg, SW_SHOW);
    }
    return dlg;
}

HWND CreateDialogIndirectParamW(HINSTANCE inst, LPCDLGTEMPLATEW tmpl, HWND parent, DLGPROC proc,
                                LPARAM init) {
    return win32dlg::CreateFromTemplate(inst, tmpl, parent, proc, init, true);
}

HWND CreateDialogParamW(HINSTANCE inst, LPCWSTR name, HWND parent, DLGPROC proc, LPARAM init) {
    HRSRC res = FindResourceW(reinterpret_cast<HMODULE>(inst), name, RT_DIALOG);
    if (!res) return nullptr;
    return CreateDialogIndirectParamW(
        inst, static_cast<LPCDLGTEMPLATEW>(LockResource(LoadResource(nullptr, res))), parent, proc, init);
}

namespace {
// The owner of a modal dialog: the parent's top-level window.
HWND ModalOwner(HWND parent) {
    return parent ? GetAncestor(parent, GA_ROOT) : nullptr;
}
} // namespace

// Fits the dialog on screen and disables the owner only if it was enabled, so an owner that was
// already disabled stays so afterwards. The loop callback returns true to end. Before the first
// show, any pending message keeps the dialog hidden; the first idle moment shows it. Afterwards
// the owner is re-enabled and activated and the dialog destroyed. The result is EndDialog's value,
// or 0 when the dialog was destroyed without one.
INT_PTR win32dlg::RunModal(HWND dlg, HWND owner) {
    win32dlg::FitOnScreen(dlg);
    bool disabled = false;
    if (owner && IsWindowEnabled(owner)) {
        EnableWindow(owner, FALSE);
        disabled = true;
    }
    bool shown = false;
    INT_PTR result = 0;
    // The hook hears of the dialog as its loop starts (first true, not yet
    // shown: what the loop serves before its first idle comes after it),
    // then in each iteration once it shows.
    if (g_modalHook && IsWindow(dlg) && !win32dlg::DialogEnded(dlg, &result)) g_modalHook(dlg, true);
    win32bk::RunModalLoop(
        nullptr,
        [&] {
            if (!IsWindow(dlg) || win32dlg::DialogEnded(dlg, &result)) return true;
            MSG pending;
            if (!shown && PeekMessageW(&pending, nullptr, 0, 0, PM_NOREMOVE | PM_NOYIELD)) return false;
            if (!shown) {
                // The first idle moment: a dialog ended before it never appears.
                shown = true;
                ShowWindow(dlg, SW_SHOW);
            }
            if (g_modalHook && IsWindow(dlg)) g_modalHook(dlg, false);
            return !IsWindow(dlg) || win32dlg::DialogEnded(dlg, &result);
        },
        g_modalHook ? 10 : -1); // a hook is asked again soon, whatever it waits for
    // Re-enabled before it is activated, so the activation lands on an enabled window.
    if (disabled && IsWindow(owner)) EnableWindow(owner, TRUE);
    if (owner && IsWindow(owner)) win32bk::ActivateWindow(owner);
    if (IsWindow(dlg)) DestroyWindow(dlg);
    return result;
}

INT_PTR DialogBoxIndirectParamW(HINSTANCE inst, LPCDLGTEMPLATEW tmpl, HWND parent, DLGPROC proc,
                                LPARAM init) {
    // The parent is replaced by its top-level window, and the dialog is created without showing
    // itself. Failure returns -1.
    HWND owner = ModalOwner(parent);
    HWND dlg = win32dlg::CreateFromTemplate(inst, tmpl, owner, proc, init, false);
    if (!dlg) return -1;
    return win32dlg::RunModal(dlg, owner);
}

INT_PTR DialogBoxParamW(HINSTANCE inst, LPCWSTR name, HWND parent, DLGPROC proc, LPARAM init) {
    HRSRC res = FindResourceW(reinterpret_cast<HMODULE>(inst), name, RT_DIALOG);
    if (!res) return -1;
    HWND owner = ModalOwner(parent);
    HWND dlg = win32dlg::CreateFromTemplate(
        inst, static_cast<LPCDLGTEMPLATEW>(LockResource(LoadResource(nullptr, res))), owner, proc, init,
        false);
    if (!dlg) return -1;
    // Only an integer resource name is recorded as the template id; string names leave 0.
    if (IS_INTRESOURCE(name)) win32dlg::SetTemplateId(dlg, int(reinterpret_cast<ULONG_PTR>(name)));
    return win32dlg::RunModal(dlg, owner);
}

// Only marks and hides the dialog; nothing here destroys it, and RunModal does so once its loop
// sees the mark. Waking the backend lets a loop waiting for messages check again.
BOOL EndDialog(HWND dlg, INT_PTR result) {
    DlgState* st = StateOf(dlg);
    if (!st) return FALSE;
    st->ended = true;
    st->result = result;
    ShowWindow(dlg, SW_HIDE);
    if (win32bk::Backend* b = win32bk::GetBackend()) b->Wake();
    return TRUE;
}

// --- Navigation -------------------------------------------------------------------------

HWND GetNextDlgTabItem(HWND dlg, HWND ctl, BOOL previous) {
    // With no starting control, start is set so the first step lands on the first item going
    // forward or the last going back. Each control is tried once, wrapping around. Going back from
    // index 0 among 4, the first try is (0 + 4 - 1) % 4 = 3. At step n, step % n is 0, so the
    // starting control itself is tried last. With nothing usable, from is returned, which is null
    // when no control was given.
    std::vector<HWND> kids = Children(dlg);
    if (kids.empty()) return nullptr;
    HWND from = ctl ? DirectChild(dlg, ctl) : nullptr;
    size_t n = kids.size();
    size_t start;
    auto pos = std::find(kids.begin(), kids.end(), from);
    if (pos == kids.end())
        start = previous ? 0 : n - 1; // so the first step lands on the first (or last) item
    else
        start = size_t(pos - kids.begin());
    for (size_t step = 1; step <= n; ++step) {
        size_t i = previous ? (start + n - step % n) % n : (start + step) % n;
        HWND c = kids[i];
        if (Usable(c) && (GetWindowLongW(c, GWL_STYLE) & WS_TABSTOP)) {
            // Within a group of radio buttons, the checked one takes the stop.
            return c;
        }
    }
    return from;
}

HWND GetNextDlgGroupItem(HWND dlg, HWND ctl, BOOL previous) {
    std::vector<HWND> kids = Children(dlg);
    // Null when ctl is not under the dialog. Group items need only be visible and enabled, not tab
    // stops.
    HWND from = DirectChild(dlg, ctl);
    auto pos = std::find(kids.begin(), kids.end(), from);
    if (pos == kids.end()) return nullptr;
    size_t i = size_t(pos - kids.begin());
    // The group: from the last WS_GROUP at or before i to before the next WS_GROUP.
    size_t first = i;
    while (first > 0 && !(GetWindowLongW(kids[first], GWL_STYLE) & WS_GROUP)) --first;
    size_t last = i;
    while (last + 1 < kids.size() && !(GetWindowLongW(kids[last + 1], GWL_STYLE) & WS_GROUP)) ++last;
    size_t n = last - first + 1;
    for (size_t step = 1; step <= n; ++step) {
        // Cycles inside the group: in a group spanning indices 2 through 5, going forward from 5
        // lands on 2.
        size_t k = previous ? first + (i - first + n - step % n) % n : first + (i - first + step) % n;
        if (Usable(kids[k])) return kids[k];
    }
    return from;
}

// --- The default dialog procedure ----------------------------------------------------------

LRESULT DefDlgProcW(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
    auto proc = reinterpret_cast<DLGPROC>(GetWindowLongPtrW(dlg, DWLP_DLGPROC));
    if (proc) {
        // Cleared first, so a procedure that returns nonzero without setting DWLP_MSGRESULT yields
        // 0. The listed messages return the procedure's value itself, and a zero return falls
        // through to the default handling below.
        SetWindowLongPtrW(dlg, DWLP_MSGRESULT, 0);
        INT_PTR r = proc(dlg, msg, wParam, lParam);
        if (r) {
            switch (msg) {
            case WM_INITDIALOG:
            case WM_CTLCOLORMSGBOX:
            case WM_CTLCOLOREDIT:
            case WM_CTLCOLORLISTBOX:
            case WM_CTLCOLORBTN:
            case WM_CTLCOLORDLG:
            case WM_CTLCOLORSTATIC:
            case WM_CTLCOLORSCROLLBAR:
            case WM_GETDLGCODE: return r;
            }
            return GetWindowLongPtrW(dlg, DWLP_MSGRESULT);
        }
    }
    DlgState* st = StateOf(dlg);
    switch (msg) {
    // TRUE asks CreateFromTemplate to focus the first tab stop.
    case WM_INITDIALOG: return TRUE;
    case WM_ERASEBKGND: {
        RECT r;
        GetClientRect(dlg, &r);
        // WM_CTLCOLORDLG is sent to the dialog itself, so a brush from its procedure is used, with
        // the button-face brush when none comes back.
        HBRUSH br = reinterpret_cast<HBRUSH>(
            SendMessageW(dlg, WM_CTLCOLORDLG, wParam, reinterpret_cast<LPARAM>(dlg)));
        FillRect(reinterpret_cast<HDC>(wParam), &r, br ? br : GetSysColorBrush(COLOR_BTNFACE));
        return 1;
    }
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORMSGBOX:
        SetBkColor(reinterpret_cast<HDC>(wParam), GetSysColor(COLOR_BTNFACE));
        SetTextColor(reinterpret_cast<HDC>(wParam), GetSysColor(COLOR_WINDOWTEXT));
        return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
        SetBkColor(reinterpret_cast<HDC>(wParam), GetSysColor(COLOR_WINDOW));
        SetTextColor(reinterpret_cast<HDC>(wParam), GetSysColor(COLOR_WINDOWTEXT));
        return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_WINDOW));
    // Returns whatever font WM_SETFONT last stored, including the template's font set during
    // creation.
    case WM_GETFONT: return st ? reinterpret_cast<LRESULT>(st->font) : 0;
    case WM_SETFONT:
        if (st) st->font = reinterpret_cast<HFONT>(wParam);
        return 0;
    case DM_GETDEFID:
        // DM_GETDEFID answers 0 until DM_SETDEFID, and the keyboard handling then falls back to
        // IDOK.
        if (st && st->hasDefId) return MAKELONG(st->defId, DC_HASDEFID);
        return 0;
    case DM_SETDEFID:
        if (st) {
            st->defId = WORD(wParam);
            st->hasDefId = true;
            SetDefaultButtonLook(dlg, GetFocus());
        }
        return TRUE;
    case WM_NEXTDLGCTL: {
        HWND target;
        // A nonzero LOWORD(lParam) means wParam is the control itself; otherwise a nonzero wParam
        // means move to the previous tab stop.
        if (LOWORD(lParam))
            target = reinterpret_cast<HWND>(wParam);
        else
            target = GetNextDlgTabItem(dlg, GetFocus(), wParam != 0);
        if (target) FocusControl(dlg, target);
        return 0;
    }
    case WM_SETFOCUS:
        // Restores the remembered control while it is still a live child, else focuses the first
        // tab stop.
        if (st && st->lastFocus && IsWindow(st->lastFocus) && IsChild(dlg, st->lastFocus))
            SetFocus(st->lastFocus);
        else if (HWND first = GetNextDlgTabItem(dlg, nullptr, FALSE))
            FocusControl(dlg, first);
        return 0;
    case WM_ACTIVATE:
        // Deactivation remembers the focused child, and activation gives it back. With nothing
        // remembered, default activation runs, and if that leaves the focus on the dialog itself,
        // the first tab stop takes it.
        if (LOWORD(wParam) == WA_INACTIVE) {
            HWND f = GetFocus();
            if (st && f && IsChild(dlg, f)) st->lastFocus = f;
        } else if (st && st->lastFocus && IsWindow(st->lastFocus)) {
            SetFocus(st->lastFocus);
        } else {
            DefWindowProcW(dlg, msg, wParam, lParam);
            if (GetFocus() == dlg)
                if (HWND first = GetNextDlgTabItem(dlg, nullptr, FALSE)) FocusControl(dlg, first);
        }
        return 0;
    // Closing becomes a Cancel click, so it goes through the procedure's IDCANCEL handling or
    // beeps if Cancel is disabled.
    case WM_CLOSE: win32dlg::SendCancel(dlg); return 0;
    case WM_GETMINMAXINFO: return 0;
    // Refits the bars for the new size, then continues to DefWindowProcW.
    case WM_SIZE: FitContent(dlg); break;
    case WM_VSCROLL:
    case WM_HSCROLL:
        // A nonzero lParam comes from a scroll-bar control, not the dialog's own bars, and is left
        // to default handling.
        if (!st || !st->scrolls || lParam) break;
        Scrolled(dlg, msg == WM_VSCROLL ? SB_VERT : SB_HORZ, wParam);
        return 0;
    case WM_MOUSEWHEEL:
        if (!st || !st->scrolls || !(GetWindowLongW(dlg, GWL_STYLE) & WS_VSCROLL)) break;
        // One wheel notch of WHEEL_DELTA moves three lines of base.cy pixels, with positive deltas
        // moving up: 120 with base.cy 16 moves 48 pixels.
        ScrollTo(dlg,
                 POINT{st->at.x, st->at.y - GET_WHEEL_DELTA_WPARAM(wParam) * 3 * st->base.cy / WHEEL_DELTA});
        return 0;
    case WM_NCDESTROY: {
        // The last message a dialog gets: the state leaves the map here, and a font created from
        // the template is deleted.
        std::lock_guard<std::mutex> lock(g_lock);
        auto it = States().find(dlg);
        if (it != States().end()) {
            if (it->second.ownFont) DeleteObject(it->second.font);
            States().erase(it);
        }
        break;
    }
    }
    return DefWindowProcW(dlg, msg, wParam, lParam);
}

// --- Keyboard ---------------------------------------------------------------------------

BOOL IsDialogMessageW(HWND dlg, LPMSG msg) {
    // Only messages for the dialog or its descendants are taken. Every one taken returns TRUE,
    // handled here or translated and dispatched.
    if (!dlg || !msg || !msg->hwnd) return FALSE;
    if (msg->hwnd != dlg && !IsChild(dlg, msg->hwnd)) return FALSE;
    auto dispatch = [&] {
        TranslateMessage(msg);
        DispatchMessageW(msg);
        return TRUE;
    };
    HWND focus = msg->hwnd;
    switch (msg->message) {
    case WM_KEYDOWN: {
        // The window the message is for is asked what it wants, with the message, before any
        // navigation happens.
        UINT code = DlgCode(focus, msg);
        if (code & DLGC_WANTALLKEYS) return dispatch();
        switch (msg->wParam) {
        case VK_TAB: {
            if (code & DLGC_WANTTAB) return dispatch();
            // GetKeyState's high bit, which makes it negative, means Shift is down, so Tab moves
            // backward.
            bool back = GetKeyState(VK_SHIFT) < 0;
            // Tab on the dialog itself starts from no control, so the first tab stop takes the
            // focus.
            HWND next = GetNextDlgTabItem(dlg, focus == dlg ? nullptr : focus, back);
            if (next) FocusControl(dlg, next);
            return TRUE;
        }
        case VK_LEFT:
        case VK_UP:
        case VK_RIGHT:
        case VK_DOWN: {
            if (code & DLGC_WANTARROWS) return dispatch();
            if (focus == dlg) return TRUE;
            bool back = msg->wParam == VK_LEFT || msg->wParam == VK_UP;
            HWND next = GetNextDlgGroupItem(dlg, focus, back);
            // Arrows move within the group, and a radio button is clicked on arrival. Landing on
            // the same control does nothing.
            if (next && next != DirectChild(dlg, focus)) {
                FocusControl(dlg, next);
                if (DlgCode(next, nullptr) & DLGC_RADIOBUTTON) SendMessageW(next, BM_CLICK, 0, 0);
            }
            return TRUE;
        }
        case VK_RETURN: {
            // Enter on a focused push button clicks it when enabled. Otherwise it clicks the
            // DM_GETDEFID id, or IDOK when there is none.
            if (code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) {
                if (IsWindowEnabled(focus)) SendMessageW(focus, BM_CLICK, 0, 0);
                return TRUE;
            }
            LRESULT def = SendMessageW(dlg, DM_GETDEFID, 0, 0);
            int id = HIWORD(def) == DC_HASDEFID ? LOWORD(def) : IDOK;
            ClickId(dlg, id);
            return TRUE;
        }
        case VK_ESCAPE: win32dlg::SendCancel(dlg); return TRUE;
        }
        return dispatch();
    }
    case WM_SYSKEYDOWN: {
        UINT code = DlgCode(focus, msg);
        if (code & DLGC_WANTALLKEYS) return dispatch();
        // Alt+F4 goes through WM_CLOSE, which becomes a Cancel click.
        if (msg->wParam == VK_F4) {
            SendMessageW(dlg, WM_CLOSE, 0, 0);
            return TRUE;
        }
        // Alt alone and F10 are swallowed.
        if (msg->wParam == VK_F10 || msg->wParam == VK_MENU) return TRUE;
        return dispatch();
    }
    case WM_SYSCHAR: {
        UINT code = DlgCode(focus, msg);
        if (code & DLGC_WANTALLKEYS) return dispatch();
        // Alt plus a character tries a mnemonic and beeps when no control matches.
        if (!DoMnemonic(dlg, char16_t(msg->wParam))) MessageBeep(0);
        return TRUE;
    }
    case WM_CHAR: {
        UINT code = DlgCode(focus, msg);
        if (code & (DLGC_WANTCHARS | DLGC_WANTALLKEYS)) return dispatch();
        // Tab, Enter and Escape characters are swallowed because their key-downs were already
        // handled.
        if (msg->wParam == u'\t' || msg->wParam == u'\r' || msg->wParam == 27) return TRUE;
        // Plain letters act as mnemonics unless the focused control wants characters; unmatched
        // ones are dispatched.
        if (DoMnemonic(dlg, char16_t(msg->wParam))) return TRUE;
        return dispatch();
    }
    }
    return dispatch();
}

// --- Item helpers -----------------------------------------------------------------------

BOOL SetDlgItemTextW(HWND dlg, int id, LPCWSTR text) {
    HWND c = GetDlgItem(dlg, id);
    return c ? SetWindowTextW(c, text) : FALSE;
}

// With the control missing, the caller's buffer is emptied when it has room.
UINT GetDlgItemTextW(HWND dlg, int id, LPWSTR text, int max) {
    HWND c = GetDlgItem(dlg, id);
    if (!c) {
        if (text && max > 0) text[0] = 0;
        return 0;
    }
    return UINT(GetWindowTextW(c, text, max));
}

BOOL SetDlgItemInt(HWND dlg, int id, UINT value, BOOL isSigned) {
    // With isSigned the value is read as an int, so 0xFFFFFFFF is written as "-1".
    std::string s = isSigned ? std::to_string(int(value)) : std::to_string(value);
    std::u16string w(s.begin(), s.end());
    return SetDlgItemTextW(dlg, id, w.c_str());
}

// Spaces and tabs may surround the number, and a sign is taken only when signed. The limits are
// 0xFFFFFFFF unsigned, 0x7FFFFFFF for a positive signed value and 0x80000000 for a negative one: "
// 42 " gives 42, "-2147483648" gives 0x80000000, and "4 2" gives 0 with translated left FALSE.
UINT GetDlgItemInt(HWND dlg, int id, BOOL* translated, BOOL isSigned) {
    if (translated) *translated = FALSE;
    char16_t buf[64];
    UINT n = GetDlgItemTextW(dlg, id, buf, 64);
    size_t i = 0;
    while (i < n && (buf[i] == u' ' || buf[i] == u'\t')) ++i;
    bool neg = false;
    if (isSigned && i < n && (buf[i] == u'-' || buf[i] == u'+')) neg = buf[i++] == u'-';
    if (i >= n) return 0;
    unsigned long long v = 0;
    for (; i < n && buf[i] >= u'0' && buf[i] <= u'9'; ++i) {
        v = v * 10 + unsigned(buf[i] - u'0');
        if (v > (isSigned ? 0x80000000ull : 0xFFFFFFFFull)) return 0;
    }
    while (i < n && (buf[i] == u' ' || buf[i] == u'\t')) ++i;
    if (i != n) return 0;
    if (isSigned && !neg && v > 0x7FFFFFFFull) return 0;
    if (translated) *translated = TRUE;
    return neg ? UINT(-static_cast<long long>(v)) : UINT(v);
}

BOOL CheckDlgButton(HWND dlg, int id, UINT check) {
    return SendDlgItemMessageW(dlg, id, BM_SETCHECK, check, 0) ? TRUE : TRUE;
}

UINT IsDlgButtonChecked(HWND dlg, int id) {
    return UINT(SendDlgItemMessageW(dlg, id, BM_GETCHECK, 0, 0));
}

// Every id in the range is set, a missing one being ignored by SendDlgItemMessageW; only check
// gets checked.
BOOL CheckRadioButton(HWND dlg, int first, int last, int check) {
    for (int id = first; id <= last; ++id) SendDlgItemMessageW(dlg, id, BM_SETCHECK, id == check, 0);
    return TRUE;
}

// A missing item answers 0.
LRESULT SendDlgItemMessageW(HWND dlg, int id, UINT msg, WPARAM wParam, LPARAM lParam) {
    HWND c = GetDlgItem(dlg, id);
    return c ? SendMessageW(c, msg, wParam, lParam) : 0;
}

// Centers over a visible, non-minimized window, else over the primary work area. The max is
// applied after the min, so a window larger than the room keeps its left and top edges on it: with
// room 0 to 800 and width 1000, x becomes 0.
BOOL CenterWindowOver(HWND hwnd, HWND over) {
    RECT r, o;
    if (!GetWindowRect(hwnd, &r)) return FALSE;
    if (over && IsWindowVisible(over) && !(GetWindowLongW(over, GWL_STYLE) & WS_MINIMIZE))
        GetWindowRect(over, &o);
    else
        o = win32bk::GetScreenInfo().work;
    RECT work = win32dlg::RoomOnScreen(hwnd, o);
    int w = r.right - r.left, h = r.bottom - r.top;
    int x = o.left + ((o.right - o.left) - w) / 2, y = o.top + ((o.bottom - o.top) - h) / 2;
    // Kept on the work area, its top left corner first.
    x = std::max<int>(work.left, std::min<int>(x, work.right - w));
    y = std::max<int>(work.top, std::min<int>(y, work.bottom - h));
    return SetWindowPos(hwnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}
