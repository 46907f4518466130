// Input contexts and the composition messages.
//
// Every window has an input context, made on first use. Its composition
// lives in one record, a Context, whose phase says where the composition
// is in its life:
//
//   Ended       no composition. The record remembers how the last one
//               ended (the text the window got, or the text the program
//               dropped) for the echo guard.
//   Composing   the input method's preedit is shown in the window's
//               composition window; its clauses, attributes and caret are
//               the record's `comp`.
//   Completing  the program completes it (ImmNotifyIME CPS_COMPLETE, or the
//               focus leaving the window): the input method is being reset.
//               A commit it sends meanwhile is the result, taken once; a
//               preedit it sends meanwhile is part of its reset. Afterwards
//               the result (its commit, else the composition as shown) goes
//               to the window: WM_IME_COMPOSITION with GCS_RESULTSTR, then
//               WM_IME_ENDCOMPOSITION.
//   Dropping    the program drops it (CPS_CANCEL, or the context closed):
//               whatever the input method sends during its reset is
//               ignored; the window gets WM_IME_ENDCOMPOSITION only.
//
// The echo guard. An input method may deliver a composition once more after
// it ended: some commit inside the program's reset, some an instant later
// from the event queue (an empty preedit first), to whichever window has
// the focus by then, even after committing it where it was typed. So the
// end of every composition, committed, completed or dropped, is remembered
// (`ending`) until the next key or composition; a commit meanwhile that
// repeats its text is swallowed, once, whichever window it is sent to. Any
// other commit is typed: the input method may commit keys itself, with no
// composition and no key event (a full-width space).
//
// Routing. The display sends a top-level window's input-method events to
// its host; they go to the window of that top-level window whose context
// holds the composition, else to the focus window when it is inside that
// top-level window, else nowhere: never to a window that did not compose
// it, nor into another top-level window.
//
// The focus. When the focus leaves a window whose context is composing,
// the composition is completed into that window before the new window
// gets WM_SETFOCUS (a window being destroyed has it dropped), whatever
// the input method would do with it on its own.
//
// The text around the caret. The input method reads it (to reconvert a
// selection, to take back what it committed) from the window's answer to
// IMR_DOCUMENTFEED, and the range it replaces becomes the window's
// selection (IMR_CONFIRMRECONVERTSTRING), so that what it commits or
// composes next takes that range's place, once. A composition begun over a
// selection asks for it first (IMR_RECONVERTSTRING), which puts the
// window's caret, and so the composition, at the selection's start.
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <optional>
#include <vector>

#include "win32/ime.h"
#include "win32/ime_composition.h"
#include "wnd_internal.h"

namespace {

enum class Phase { Ended, Composing, Completing, Dropping };

// How the last composition ended, remembered for the echo guard.
struct Ending {
    enum How { None, Completed, Dropped };
    std::u16string text; // completed or committed: the result; dropped: what was shown
    bool echoPending = false;
    // Dropped by closing a context that only the composition had opened:
    // reopening leaves it as the input method had it (off).
    bool closedWhileOff = false;
};

struct Context {
    win32bk::ImeState state;
    Phase phase = Phase::Ended;
    win32bk::Composition comp;
    std::u16string result;               // the committed text while its WM_IME_COMPOSITION runs
    std::optional<std::u16string> taken; // the input method's own commit while completing
    Ending ending;
};

std::map<HWND, Context>& Contexts() {
    static std::map<HWND, Context> m;
    return m;
}

std::function<void(HWND)>& ResetHook() {
    static std::function<void(HWND)> h;
    return h;
}

std::function<void(HWND)>& ChangedHook() {
    static std::function<void(HWND)> h;
    return h;
}

std::function<void(HWND)>& SurroundingHook() {
    static std::function<void(HWND)> h;
    return h;
}

void Changed(HWND hwnd) {
    if (ChangedHook()) ChangedHook()(hwnd);
}

Context* Of(HIMC imc) {
    HWND hwnd = static_cast<HWND>(imc);
    if (!hwnd || !IsWindow(hwnd)) return nullptr;
    return &Contexts()[hwnd];
}

HWND TopOf(HWND hwnd) {
    HWND top = hwnd ? GetAncestor(hwnd, GA_ROOT) : nullptr;
    return top ? top : hwnd;
}

bool Inside(HWND hwnd, HWND top) {
    return hwnd && IsWindow(hwnd) && TopOf(hwnd) == top;
}

// Ends the composition: the window gets the result (if any), then
// WM_IME_ENDCOMPOSITION. `how` is remembered for the echo guard unless the
// input method dropped it (None).
void End(HWND hwnd, Context& c, const std::u16string& text, Ending::How how) {
    const std::u16string shown = c.comp.text;
    c.phase = Phase::Ended;
    c.comp = win32bk::Composition{};
    c.taken.reset();
    c.result = text;
    const bool closedWhileOff = c.ending.closedWhileOff;
    c.ending = Ending{};
    c.ending.closedWhileOff = closedWhileOff;
    if (how != Ending::None) {
        c.ending.text = how == Ending::Completed ? text : shown;
        c.ending.echoPending = !c.ending.text.empty();
    }
    Changed(hwnd);
    if (!text.empty()) SendMessageW(hwnd, WM_IME_COMPOSITION, text.back(), GCS_RESULTSTR);
    if (Context* again = Of(hwnd)) again->result.clear();
    if (IsWindow(hwnd)) {
        SendMessageW(hwnd, WM_IME_ENDCOMPOSITION, 0, 0);
        InvalidateRect(hwnd, nullptr, FALSE);
    }
    Changed(hwnd);
}

// The program completes the composition: the input method's commit during
// its reset, else the composition as shown, is the result, once.
void Complete(HWND hwnd) {
    Context* c = Of(hwnd);
    if (!c || c->phase != Phase::Composing) return;
    std::u16string text = c->comp.text;
    c->phase = Phase::Completing;
    c->taken.reset();
    if (ResetHook()) ResetHook()(hwnd);
    c = Of(hwnd);
    if (!c || c->phase != Phase::Completing) return;
    if (c->taken) text = *c->taken;
    End(hwnd, *c, text, Ending::Completed);
}

// The program drops the composition: nothing of it reaches the window.
void Drop(HWND hwnd) {
    Context* c = Of(hwnd);
    if (!c || c->phase != Phase::Composing) return;
    c->phase = Phase::Dropping;
    if (ResetHook()) ResetHook()(hwnd);
    c = Of(hwnd);
    if (!c || c->phase != Phase::Dropping) return;
    End(hwnd, *c, u"", Ending::Dropped);
}

// The window of host's top-level window whose context holds a composition
// (in any phase but Ended).
HWND Composer(HWND top) {
    for (auto& [hwnd, c] : Contexts())
        if (c.phase != Phase::Ended && Inside(hwnd, top)) return hwnd;
    return nullptr;
}

// The focus window when it is inside the top-level window.
HWND FocusIn(HWND top) {
    HWND f = GetFocus();
    return Inside(f, top) ? f : nullptr;
}

// A key or a new composition: what the program ended before is no longer
// echoed.
void ForgetEndings() {
    for (auto& [hwnd, c] : Contexts()) c.ending.echoPending = false;
}

// A window's answer to a request about its text (WM_IME_REQUEST): the size
// it asks for, then the record filled in a block of that size. None when
// it does not answer or its offsets leave the block.
std::vector<DWORD> Request(HWND hwnd, WPARAM what) {
    const LRESULT size = SendMessageW(hwnd, WM_IME_REQUEST, what, 0);
    if (size < static_cast<LRESULT>(sizeof(RECONVERTSTRING)) || size > (1 << 24) || !IsWindow(hwnd))
        return {};
    std::vector<DWORD> block((static_cast<size_t>(size) + 3) / 4, 0);
    auto* rs = reinterpret_cast<RECONVERTSTRING*>(block.data());
    rs->dwSize = static_cast<DWORD>(size);
    if (!SendMessageW(hwnd, WM_IME_REQUEST, what, reinterpret_cast<LPARAM>(rs))) return {};
    const uint64_t str = rs->dwStrOffset, end = str + uint64_t{rs->dwStrLen} * 2;
    if (str < sizeof(RECONVERTSTRING) || str % 2 || end > static_cast<uint64_t>(size)) return {};
    return block;
}

// The text around the window's caret (IMR_DOCUMENTFEED): the record's
// string, its target offset the caret, its composition range a selection.
bool DocumentFeed(HWND hwnd, win32bk::Surrounding* out) {
    if (!hwnd || !IsWindow(hwnd) || win32bk::ImeRefused(hwnd)) return false;
    std::vector<DWORD> block = Request(hwnd, IMR_DOCUMENTFEED);
    if (block.empty()) return false;
    const auto* rs = reinterpret_cast<const RECONVERTSTRING*>(block.data());
    const auto* text = reinterpret_cast<const char16_t*>(reinterpret_cast<const BYTE*>(rs) + rs->dwStrOffset);
    const int n = static_cast<int>(rs->dwStrLen);
    const int cursor = static_cast<int>(rs->dwTargetStrOffset / 2);
    const int from = static_cast<int>(rs->dwCompStrOffset / 2),
              to = from + static_cast<int>(rs->dwCompStrLen);
    if (cursor > n || from > n || to > n) return false;
    out->text.assign(text, text + n);
    out->cursor = cursor;
    out->anchor = cursor == from ? to : cursor == to ? from : cursor;
    return true;
}

// A composition begun over a selection: the window is asked for it, as an
// input method asks before it shows a selection as a composition.
void AskReconversion(HWND hwnd) {
    if (GetFocus() == hwnd) Request(hwnd, IMR_RECONVERTSTRING);
}

} // namespace

HIMC ImmGetContext(HWND hwnd) {
    return hwnd && IsWindow(hwnd) ? static_cast<HIMC>(hwnd) : nullptr;
}

BOOL ImmReleaseContext(HWND, HIMC) {
    return TRUE;
}

BOOL ImmGetOpenStatus(HIMC imc) {
    Context* c = Of(imc);
    return c && (c->state.open || c->phase != Phase::Ended) ? TRUE : FALSE;
}

BOOL ImmSetOpenStatus(HIMC imc, BOOL open) {
    Context* c = Of(imc);
    if (!c) return FALSE;
    HWND hwnd = static_cast<HWND>(imc);
    if (open) {
        // Reopened after a close that only ended a composition: the input
        // method is as it was (the desktop's input method is switched by
        // the user, not by the program).
        bool to = !c->ending.closedWhileOff;
        c->ending.closedWhileOff = false;
        win32bk::ImeSetOpen(hwnd, to);
        return TRUE;
    }
    c->ending.closedWhileOff = false;
    if (c->phase == Phase::Composing) {
        // Turning the input method off ends the composition without a result.
        const bool wasOff = !c->state.open;
        Drop(hwnd);
        c = Of(imc);
        if (!c) return TRUE;
        c->ending.closedWhileOff = wasOff;
    }
    win32bk::ImeSetOpen(hwnd, false);
    return TRUE;
}

LONG ImmGetCompositionStringW(HIMC imc, DWORD index, LPVOID buffer, DWORD bytes) {
    Context* c = Of(imc);
    if (!c) return 0;
    if (index == GCS_CURSORPOS) return c->phase != Phase::Ended ? c->comp.cursor : 0;
    const void* data = nullptr;
    DWORD size = 0, unit = 1;
    switch (index) {
    case GCS_COMPSTR:
        data = c->comp.text.data();
        size = static_cast<DWORD>(c->comp.text.size() * sizeof(char16_t));
        unit = sizeof(char16_t);
        break;
    case GCS_RESULTSTR:
        data = c->result.data();
        size = static_cast<DWORD>(c->result.size() * sizeof(char16_t));
        unit = sizeof(char16_t);
        break;
    case GCS_COMPATTR:
        data = c->comp.attrs.data();
        size = static_cast<DWORD>(c->comp.attrs.size());
        break;
    case GCS_COMPCLAUSE:
        data = c->comp.clauses.data();
        size = static_cast<DWORD>(c->comp.clauses.size() * sizeof(DWORD));
        unit = sizeof(DWORD);
        break;
    default: return 0;
    }
    if (!buffer || bytes == 0) return static_cast<LONG>(size);
    DWORD n = std::min(size, bytes) / unit * unit;
    if (n) std::memcpy(buffer, data, n);
    return static_cast<LONG>(n);
}

BOOL ImmNotifyIME(HIMC imc, DWORD action, DWORD index, DWORD) {
    Context* c = Of(imc);
    if (!c || action != NI_COMPOSITIONSTR) return FALSE;
    HWND hwnd = static_cast<HWND>(imc);
    if (index == CPS_COMPLETE) {
        Complete(hwnd);
        return TRUE;
    }
    if (index == CPS_CANCEL) {
        Drop(hwnd);
        return TRUE;
    }
    return FALSE;
}

BOOL ImmSetCompositionWindow(HIMC imc, const COMPOSITIONFORM* form) {
    Context* c = Of(imc);
    if (!c || !form) return FALSE;
    if (form->dwStyle == CFS_RECT)
        c->state.area = *form;
    else
        c->state.form = *form;
    if (c->phase != Phase::Ended) Changed(static_cast<HWND>(imc));
    return TRUE;
}

BOOL ImmGetCompositionWindow(HIMC imc, COMPOSITIONFORM* form) {
    Context* c = Of(imc);
    if (!c || !form) return FALSE;
    *form = c->state.form;
    return TRUE;
}

BOOL ImmSetCompositionFontW(HIMC imc, const LOGFONTW* font) {
    Context* c = Of(imc);
    if (!c || !font) return FALSE;
    c->state.font = *font;
    c->state.hasFont = true;
    if (c->phase != Phase::Ended) Changed(static_cast<HWND>(imc));
    return TRUE;
}

BOOL ImmGetCompositionFontW(HIMC imc, LOGFONTW* font) {
    Context* c = Of(imc);
    if (!c || !font || !c->state.hasFont) return FALSE;
    *font = c->state.font;
    return TRUE;
}

namespace win32bk {

const ImeState* GetImeState(HWND hwnd) {
    auto it = Contexts().find(hwnd);
    return it == Contexts().end() || !IsWindow(hwnd) ? nullptr : &it->second.state;
}

Composition PlainComposition(const std::u16string& text) {
    Composition c;
    c.text = text;
    c.attrs.assign(text.size(), ATTR_INPUT);
    if (!text.empty()) c.clauses = {0, static_cast<DWORD>(text.size())};
    c.cursor = static_cast<int>(text.size());
    return c;
}

void ImePreedit(HWND host, const std::u16string& text) {
    ImePreedit(host, PlainComposition(text));
}

void ImePreedit(HWND host, const Composition& comp) {
    const HWND top = TopOf(host);
    HWND hwnd = Composer(top);
    if (Context* c = hwnd ? Of(hwnd) : nullptr; c && c->phase != Phase::Composing) {
        // While a composition is completed or dropped, what the input
        // method shows meanwhile is part of its reset.
        return;
    }
    if (comp.text.empty()) {
        // The input method dropped its composition (or shows nothing after
        // a commit): the window is told.
        if (hwnd) End(hwnd, *Of(hwnd), u"", Ending::None);
        return;
    }
    if (!hwnd) {
        // A new composition, in the focus window of this top-level window.
        ForgetEndings();
        hwnd = FocusIn(top);
        Context* c = hwnd && !win32bk::ImeRefused(hwnd) ? Of(hwnd) : nullptr;
        if (!c) return;
        AskReconversion(hwnd);
        c = Of(hwnd);
        if (!c || c->phase != Phase::Ended) return;
        c->phase = Phase::Composing;
        SendMessageW(hwnd, WM_IME_STARTCOMPOSITION, 0, 0);
    }
    Context* c = Of(hwnd);
    if (!c || c->phase != Phase::Composing) return;
    const size_t n = comp.text.size();
    c->comp.text = comp.text;
    c->comp.attrs = comp.attrs;
    c->comp.attrs.resize(n, ATTR_INPUT);
    // Clauses: ascending starts inside the text, from 0, the length last.
    c->comp.clauses = {0};
    for (DWORD at : comp.clauses)
        if (at > c->comp.clauses.back() && at < n) c->comp.clauses.push_back(at);
    c->comp.clauses.push_back(static_cast<DWORD>(n));
    c->comp.cursor = std::clamp(comp.cursor, 0, static_cast<int>(n));
    c->comp.cursorShown = comp.cursorShown;
    SendMessageW(hwnd, WM_IME_COMPOSITION, comp.text.back(),
                 GCS_COMPSTR | GCS_COMPATTR | GCS_COMPCLAUSE | GCS_CURSORPOS);
    if (IsWindow(hwnd)) InvalidateRect(hwnd, nullptr, FALSE);
    Changed(hwnd);
}

void ImeCommit(HWND host, const std::u16string& text) {
    const HWND top = TopOf(host);
    if (HWND hwnd = Composer(top)) {
        Context& c = *Of(hwnd);
        if (c.phase == Phase::Completing && !c.taken) c.taken = text;
        if (c.phase == Phase::Composing) End(hwnd, c, text, Ending::Completed);
        return;
    }
    if (text.empty()) return;
    // The echo of a composition that ended is swallowed, once, wherever the
    // input method sends it.
    for (auto& [hwnd, c] : Contexts())
        if (c.ending.echoPending && c.ending.text == text) {
            c.ending.echoPending = false;
            return;
        }
    HWND hwnd = FocusIn(top);
    if (!hwnd) return;
    for (char16_t u : text) SendMessageW(hwnd, WM_CHAR, u, 1);
}

bool ImeComposing(HWND hwnd) {
    auto it = Contexts().find(hwnd);
    return it != Contexts().end() && IsWindow(hwnd) && it->second.phase != Phase::Ended;
}

HWND ImeTarget(HWND host) {
    const HWND top = TopOf(host);
    if (HWND hwnd = Composer(top)) return hwnd;
    return FocusIn(top);
}

void ImeFocusLeaving(HWND hwnd) {
    auto it = Contexts().find(hwnd);
    if (it == Contexts().end() || it->second.phase != Phase::Composing) return;
    std::shared_ptr<Wnd> w = Find(hwnd);
    if (!w || w->destroying)
        Drop(hwnd);
    else
        Complete(hwnd);
}

bool ImeRefused(HWND hwnd) {
    char16_t cls[16] = {};
    if (!hwnd || !IsWindow(hwnd) || !(GetWindowLongW(hwnd, GWL_STYLE) & ES_PASSWORD)) return false;
    GetClassNameW(hwnd, cls, 16);
    std::u16string name(cls);
    for (char16_t& u : name)
        if (u >= u'A' && u <= u'Z') u = static_cast<char16_t>(u + 32);
    return name == u"edit";
}

void ImeKeyDown(HWND hwnd) {
    if (hwnd) ForgetEndings();
}

void ImeSetOpen(HWND host, bool open) {
    Context* c = Of(ImmGetContext(host));
    if (!c || c->state.open == open) return;
    c->state.open = open;
    SendMessageW(host, WM_IME_NOTIFY, IMN_SETOPENSTATUS, 0);
}

POINT ImeCompositionPoint(HWND hwnd) {
    const ImeState* s = GetImeState(hwnd);
    POINT p{0, 0};
    if (s && s->form.dwStyle != CFS_DEFAULT) return s->form.ptCurrentPos;
    GetCaretPos(&p);
    return p;
}

bool ImeSurrounding(HWND host, Surrounding* out) {
    return DocumentFeed(ImeTarget(host), out);
}

void ImeReplace(HWND host, int from, int length) {
    const HWND top = TopOf(host);
    HWND hwnd = FocusIn(top);
    Surrounding s;
    if (length <= 0 || Composer(top) || !DocumentFeed(hwnd, &s)) return;
    const int s0 = std::min(s.cursor, s.anchor), s1 = std::max(s.cursor, s.anchor);
    int a = s.cursor + from, b = a + length;
    if (s0 < s1 && !(a == s0 && b == s1)) {
        // Counted from the selection's start with the selection taken out:
        // the selection and the range around that point, or the selection alone.
        a = s0 + from, b = a + length;
        if (a > s0 || b < s0) a = s0, b = s0;
        b += s1 - s0;
    }
    if (a < 0 || b > static_cast<int>(s.text.size())) return;
    const DWORD size = static_cast<DWORD>(sizeof(RECONVERTSTRING) + (s.text.size() + 1) * 2);
    std::vector<DWORD> block((size + 3) / 4, 0);
    auto* rs = reinterpret_cast<RECONVERTSTRING*>(block.data());
    *rs = RECONVERTSTRING{size,
                          0,
                          static_cast<DWORD>(s.text.size()),
                          sizeof(RECONVERTSTRING),
                          static_cast<DWORD>(b - a),
                          static_cast<DWORD>(a * 2),
                          static_cast<DWORD>(b - a),
                          static_cast<DWORD>(a * 2)};
    std::memcpy(rs + 1, s.text.data(), s.text.size() * 2);
    SendMessageW(hwnd, WM_IME_REQUEST, IMR_CONFIRMRECONVERTSTRING, reinterpret_cast<LPARAM>(rs));
}

void ImeCaretMoved(HWND hwnd) {
    static bool telling = false;
    if (!hwnd || hwnd != GetFocus() || !SurroundingHook() || telling) return;
    telling = true;
    SurroundingHook()(hwnd);
    telling = false;
}

void SetImeSurroundingHook(std::function<void(HWND)> hook) {
    SurroundingHook() = std::move(hook);
}

void ImeWindowMoved(HWND hwnd) {
    std::vector<HWND> shown;
    for (auto& [w, c] : Contexts())
        if (c.phase == Phase::Composing && IsWindow(w) && (w == hwnd || IsChild(hwnd, w))) shown.push_back(w);
    for (HWND w : shown) Changed(w);
}

void SetImeResetHook(std::function<void(HWND)> hook) {
    ResetHook() = std::move(hook);
}

void SetImeChangedHook(std::function<void(HWND)> hook) {
    ChangedHook() = std::move(hook);
}

Composition CurrentComposition(HWND hwnd) {
    Composition out;
    auto it = Contexts().find(hwnd);
    if (it == Contexts().end() || !IsWindow(hwnd) || it->second.phase == Phase::Ended) return out;
    return it->second.comp;
}

bool ImeCompositionArea(HWND hwnd, RECT* area) {
    const ImeState* s = GetImeState(hwnd);
    if (!s || s->area.dwStyle != CFS_RECT) return false;
    *area = s->area.rcArea;
    return true;
}

LOGFONTW ImeDrawingFont(HWND hwnd) {
    LOGFONTW lf{};
    if (const ImeState* s = GetImeState(hwnd); s && s->hasFont) return s->font;
    HGDIOBJ font =
        hwnd && IsWindow(hwnd) ? reinterpret_cast<HGDIOBJ>(SendMessageW(hwnd, WM_GETFONT, 0, 0)) : nullptr;
    if (!font || GetObjectW(font, sizeof lf, &lf) != static_cast<int>(sizeof lf))
        GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof lf, &lf);
    return lf;
}

// Default processing of the composition messages.
bool ImeDefault(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    *result = 0;
    if (msg == WM_IME_COMPOSITION) {
        if (lParam & GCS_RESULTSTR) {
            auto it = Contexts().find(hwnd);
            if (it == Contexts().end()) return true;
            std::u16string text = it->second.result;
            for (char16_t u : text) SendMessageW(hwnd, WM_IME_CHAR, u, 1);
        }
        return true;
    }
    if (msg == WM_IME_CHAR) {
        SendMessageW(hwnd, WM_CHAR, wParam, lParam);
        return true;
    }
    return msg == WM_IME_STARTCOMPOSITION || msg == WM_IME_ENDCOMPOSITION || msg == WM_IME_NOTIFY ||
           msg == WM_IME_REQUEST;
}

} // namespace win32bk
