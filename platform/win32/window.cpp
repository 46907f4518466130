// Window registry, classes, creation and destruction, geometry, default
// window procedure, scroll-bar state and update regions.
#include <algorithm>
#include <map>
#include <mutex>
#include <cstring>
#include <unordered_map>
#include <utility>

#include "platform/win32/wnd_internal.h"
#include "win32/dialog.h"
#include "win32/errors.h"
#include "win32/gdi.h"
#include "win32/ime_composition.h"
#include "win32/menu.h"
#include "win32/sysinfo.h"
#include "win32/thread.h"
#include "win32/wstring.h"

namespace win32bk {

namespace {
// Guards the handle map; Find and every scan of the map take it, and it is released before any
// message is sent.
std::mutex g_regMutex;
// Handle value to window record. Allocated once and never freed, so it stays valid while other
// static objects are being destroyed. A record stays here, flagged dead, until SendNcDestroy
// erases it.
std::unordered_map<uintptr_t, std::shared_ptr<Wnd>>& Registry() {
    static auto* m = new std::unordered_map<uintptr_t, std::shared_ptr<Wnd>>;
    return *m;
}
// Next handle value. Handles start here and grow by 4 each, so a larger handle always belongs to a
// window created later; WindowFromPoint relies on this.
uintptr_t g_nextId = 0x10000;

// Class names are compared without case. Registration, lookup and removal all key on this lowered
// form, so "ScrollBar" and "scrollbar" are one class. A null name gives the empty string.
std::u16string Lower(LPCWSTR s) {
    std::u16string out;
    for (; s && *s; ++s) out.push_back(towlower16(*s));
    return out;
}
// Lowered class name to class record. Allocated once and never freed, like the handle map. Windows
// hold shared pointers to their class, so unregistering a class leaves existing windows working.
std::map<std::u16string, std::shared_ptr<ClassRec>>& Classes() {
    static auto* m = new std::map<std::u16string, std::shared_ptr<ClassRec>>;
    return *m;
}
// Guards the class map. RegisterClassW takes it, so it must not be held when the built-in classes
// are registered.
std::mutex g_classMutex;
CreateHook g_createHook = nullptr;
Backend* g_backend = nullptr;

// The procedure of the built-in "ScrollBar" class. It returns 1 for WM_ERASEBKGND, so the default
// fill with the class brush never runs; the host draws the bar.
LRESULT ScrollBarProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_ERASEBKGND) return 1;
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

// Registers the built-in classes exactly once per process. The first class lookup triggers it, so
// no registration call is needed at startup.
void EnsureBuiltinClasses() {
    static std::once_flag once;
    std::call_once(once, [] {
        WNDCLASSW wc{};
        wc.lpfnWndProc = ScrollBarProc;
        wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        wc.lpszClassName = u"ScrollBar";
        RegisterClassW(&wc);
    });
}

// Border width inside the window rectangle, in pixels. WS_BORDER adds 1 only on undecorated
// windows, because decorated ones get it through FrameInsets. WS_EX_CLIENTEDGE adds 2. Example: an
// undecorated child with both gives 3 on each side.
int BorderOf(const Wnd& w) {
    int b = 0;
    if ((w.style & WS_BORDER) && !IsDecorated(w)) b += 1;
    if (w.exStyle & WS_EX_CLIENTEDGE) b += 2;
    return b;
}
} // namespace

// A window is decorated when it is top-level, not WS_CHILD, and has either a full caption (border
// plus dialog frame) or a sizing frame. The window manager draws the frame of such windows.
bool IsDecorated(const Wnd& w) {
    return !w.parent && !(w.style & WS_CHILD) &&
           ((w.style & WS_CAPTION) == WS_CAPTION || (w.style & WS_THICKFRAME));
}

// The caption and borders of a decorated window, by the fixed metrics: the
// window manager draws them as it likes, the window's rectangle keeps them.
RECT FrameInsets(const Wnd& w) {
    // Undecorated windows keep their whole rectangle as their own area, so their insets are zero.
    if (!IsDecorated(w)) return RECT{0, 0, 0, 0};
    // Side thickness. A sizing frame is checked first, then a dialog frame, then a plain border,
    // and only the first match counts.
    int t = 0;
    if (w.style & WS_THICKFRAME)
        t = GetSystemMetrics(SM_CXFRAME);
    else if ((w.style & WS_DLGFRAME) || (w.exStyle & WS_EX_DLGMODALFRAME))
        t = GetSystemMetrics(SM_CXDLGFRAME);
    else if (w.style & WS_BORDER)
        t = GetSystemMetrics(SM_CXBORDER);
    // The caption adds to the top inset only. Example: a frame of 4 and a caption of 20 give the
    // insets {4, 24, 4, 4}.
    int caption = (w.style & WS_CAPTION) == WS_CAPTION ? GetSystemMetrics(SM_CYCAPTION) : 0;
    return RECT{t, t + caption, t, t};
}

// Gives how far the frame the host really draws reaches past the insets the window's rectangle
// reserves. Each side is clamped at zero.
RECT FrameBeyondRect(HWND hwnd) {
    auto w = Find(hwnd);
    // Child windows have no frame of their own, and without a backend no frame is drawn.
    if (!w || w->parent || !g_backend) return RECT{0, 0, 0, 0};
    RECT drawn;
    // When the window itself has no host frame yet, its owner's frame is used as an estimate.
    // Example: a drawn frame of {6, 30, 6, 6} against our own {4, 24, 4, 4} gives {2, 6, 2, 2}.
    if (!g_backend->HostFrame(hwnd, &drawn) && !(w->owner && g_backend->HostFrame(w->owner, &drawn)))
        return RECT{0, 0, 0, 0};
    const RECT own = FrameInsets(*w);
    return RECT{std::max<LONG>(drawn.left - own.left, 0), std::max<LONG>(drawn.top - own.top, 0),
                std::max<LONG>(drawn.right - own.right, 0), std::max<LONG>(drawn.bottom - own.bottom, 0)};
}

// Until a backend is installed, every host call in this file is skipped: Sync, painting, scrolling
// pixels and creation.
void InstallBackend(Backend* backend) {
    g_backend = backend;
}
Backend* GetBackend() {
    return g_backend;
}
void SetCreateHook(CreateHook hook) {
    g_createHook = hook;
}

// A window flagged dead by SendNcDestroy is reported as missing here, even before its entry leaves
// the map. This is what makes IsWindow false once a window is torn down.
std::shared_ptr<Wnd> Find(HWND hwnd) {
    std::lock_guard<std::mutex> lock(g_regMutex);
    auto it = Registry().find(reinterpret_cast<uintptr_t>(hwnd));
    // A handle that was never issued, or whose window is gone, gives null. Callers must check the
    // result.
    if (it == Registry().end() || it->second->dead) return nullptr;
    return it->second;
}

// Stores an opaque pointer on the window. Nothing here reads it except GetWindowObject, and a
// stale handle is silently ignored.
void SetWindowObject(HWND hwnd, void* obj) {
    if (auto w = Find(hwnd)) w->object = obj;
}
void* GetWindowObject(HWND hwnd) {
    auto w = Find(hwnd);
    return w ? w->object : nullptr;
}

// A window is a bar control when its class name is "scrollbar" in any case. Such a window uses its
// vertical bar state as the control's own state and has no standard bars.
bool IsBarControl(const Wnd& w) {
    return w.cls && Lower(w.cls->name.c_str()) == u"scrollbar";
}

// The client rectangle in client coordinates, so its origin is always at 0,0. w.client itself is
// held in window-rectangle coordinates.
RECT ClientRectOf(const Wnd& w) {
    return RECT{0, 0, w.client.right - w.client.left, w.client.bottom - w.client.top};
}

// Recomputes the client rectangle from the window rectangle, border and bars.
static void Layout(Wnd& w) {
    // All numbers here are relative to the window rectangle's top-left. Example: a 300x200
    // decorated window with insets {4, 24, 4, 4} and no extra border gives a client of {4, 24,
    // 296, 196}, which is 292x172.
    int b = BorderOf(w);
    RECT f = FrameInsets(w);
    RECT c{f.left + b, f.top + b, w.rect.right - w.rect.left - f.right - b,
           w.rect.bottom - w.rect.top - f.bottom - b};
    // A bar control is the bar itself, so its own style bits do not carve standard bars out of its
    // area.
    if (!IsBarControl(w)) {
        w.vbar.visible = (w.style & WS_VSCROLL) != 0;
        w.hbar.visible = (w.style & WS_HSCROLL) != 0;
        // Bars take space from the right and bottom edges, and their visibility always follows the
        // style bits.
        if (w.vbar.visible) c.right -= GetSystemMetrics(SM_CXVSCROLL);
        if (w.hbar.visible) c.bottom -= GetSystemMetrics(SM_CYHSCROLL);
    }
    // A top-level window's menu bar pushes the client top down. The min/max pair keeps the top
    // from going past the bottom when the window is too short for the bar.
    if (!w.parent && w.menu) c.top = std::min<LONG>(c.top + MenuBarHeight(), std::max(c.bottom, c.top));
    // A window smaller than its frame gets an empty client area instead of a negative one.
    c.right = std::max(c.right, c.left);
    c.bottom = std::max(c.bottom, c.top);
    w.client = c;
}

// Tells the host to match the window's current state; this is a no-op without a backend.
static void Sync(HWND hwnd) {
    if (g_backend) g_backend->HostSync(hwnd);
}

// Re-lays out after a change of size, style or bars; sends WM_SIZE when the
// client size changed.
static void Relayout(const std::shared_ptr<Wnd>& w, bool sizeAnyway = false) {
    // Sizes are compared before and after, in client coordinates, so a pure move does not count as
    // a resize.
    RECT before = ClientRectOf(*w);
    Layout(*w);
    RECT after = ClientRectOf(*w);
    Sync(w->hwnd);
    // sizeAnyway forces WM_SIZE even with an unchanged size, as SWP_FRAMECHANGED and host state
    // changes need.
    if (sizeAnyway || !EqualRect(&before, &after)) {
        // The whole window is repainted when its class asks for redraw on resize, or when it grew.
        // Shrinking alone only clips what is already pending.
        if ((w->cls->style & (CS_HREDRAW | CS_VREDRAW)) || after.right > before.right ||
            after.bottom > before.bottom)
            InvalidateRect(w->hwnd, nullptr, TRUE);
        // Pending paint outside the new client area is dropped.
        w->update.Intersect(after);
        // WM_SIZE carries the client width and height in lParam. For example, a 292x172 client
        // sends MAKELPARAM(292, 172).
        WPARAM kind = (w->style & WS_MAXIMIZE) ? SIZE_MAXIMIZED : SIZE_RESTORED;
        SendMessageW(w->hwnd, WM_SIZE, kind, MAKELPARAM(after.right, after.bottom));
    }
}

// Entry point for other files, such as HostStateChanged; it does nothing for unknown handles.
void RelayoutWindow(HWND hwnd, bool sizeAnyway) {
    if (auto w = Find(hwnd)) Relayout(w, sizeAnyway);
}

// Fills the description the host needs to draw the window. Geometry is taken without the frame
// insets, because the window manager draws that frame itself.
bool GetHostView(HWND hwnd, HostView* v) {
    auto w = Find(hwnd);
    if (!w) return false;
    RECT f = FrameInsets(*w);
    v->parent = w->parent;
    // Only top-level windows report an owner; children are placed through their parent.
    v->owner = w->parent ? nullptr : w->owner;
    v->decorated = IsDecorated(*w);
    // "#32768" is the class the menu code uses for popup menus; such windows, and undecorated tool
    // windows ("tips"), are treated by the host as popups.
    v->menuPopup = !w->parent && w->cls && w->cls->name == u"#32768";
    v->tip = !w->parent && !v->decorated && !v->menuPopup && (w->exStyle & WS_EX_TOOLWINDOW);
    // The area inside the frame. Example: a rectangle {100, 50, 400, 250} with insets {4, 24, 4,
    // 4} gives {104, 74, 396, 246}.
    v->window =
        RECT{w->rect.left + f.left, w->rect.top + f.top, w->rect.right - f.right, w->rect.bottom - f.bottom};
    // A rectangle smaller than its insets would invert, so it is clamped to zero size.
    v->window.right = std::max(v->window.right, v->window.left);
    v->window.bottom = std::max(v->window.bottom, v->window.top);
    v->client = w->client;
    // The client area becomes relative to that inner area. Example: {4, 24, 296, 196} becomes {0,
    // 0, 292, 172}.
    OffsetRect(&v->client, -f.left, -f.top);
    v->resizable = v->decorated && (w->style & WS_THICKFRAME);
    // The tracking limits include the frame, so the frame is taken off because the host sizes the
    // inner area. Results below zero are clamped to zero.
    v->minTrack = SIZE{std::max<LONG>(w->minTrack.x - f.left - f.right, 0),
                       std::max<LONG>(w->minTrack.y - f.top - f.bottom, 0)};
    v->maxTrack = SIZE{std::max<LONG>(w->maxTrack.x - f.left - f.right, 0),
                       std::max<LONG>(w->maxTrack.y - f.top - f.bottom, 0)};
    v->style = w->style;
    if (v->decorated) v->style &= ~WS_BORDER; // the window manager's frame has it
    v->exStyle = w->exStyle;
    v->visible = (w->style & WS_VISIBLE) != 0;
    v->isBarControl = IsBarControl(*w);
    v->vbar = w->vbar;
    v->hbar = w->hbar;
    // While the thumb is dragged, the host draws it at the tracking position, not at the position
    // last set.
    if (w->tracking[SB_VERT]) v->vbar.info.nPos = w->vbar.info.nTrackPos;
    if (w->tracking[SB_HORZ]) v->hbar.info.nPos = w->hbar.info.nTrackPos;
    const RECT& c = v->client;
    v->vbarRect = v->hbarRect = v->menuBar = RECT{0, 0, 0, 0};
    // The menu bar sits directly above the client area, as tall as MenuBarHeight.
    if (!w->parent && w->menu) v->menuBar = RECT{c.left, c.top - MenuBarHeight(), c.right, c.top};
    if (!v->isBarControl) {
        // The bars sit just outside the client area, matching the space Layout took for them.
        if (w->vbar.visible)
            v->vbarRect = RECT{c.right, c.top, c.right + GetSystemMetrics(SM_CXVSCROLL), c.bottom};
        if (w->hbar.visible)
            v->hbarRect = RECT{c.left, c.bottom, c.right, c.bottom + GetSystemMetrics(SM_CYHSCROLL)};
    }
    return true;
}

// The backend's pixel buffer for the window; null without a backend.
Surface* BufferOf(HWND hwnd) {
    return g_backend ? g_backend->HostBuffer(hwnd) : nullptr;
}

extern thread_local int t_presentNow;
// Hands a changed area to the host. Inside UpdateWindow it is shown at once, otherwise it is
// queued. Empty areas are skipped.
void Present(HWND hwnd, const RECT& r) {
    if (!g_backend || IsRectEmpty(&r)) return;
    if (t_presentNow)
        g_backend->HostPresentNow(hwnd, r);
    else
        g_backend->HostPresent(hwnd, r);
}

LRESULT CallProc(const std::shared_ptr<Wnd>& w, UINT msg, WPARAM wParam, LPARAM lParam);

} // namespace win32bk

using namespace win32bk;

// --- Classes -------------------------------------------------------------------

ATOM RegisterClassW(const WNDCLASSW* wc) {
    // A class needs a name; without one nothing is registered and the result is 0.
    if (!wc || !wc->lpszClassName) return 0;
    auto c = std::make_shared<ClassRec>();
    c->name = wc->lpszClassName;
    c->style = wc->style;
    c->proc = wc->lpfnWndProc;
    c->cbWndExtra = wc->cbWndExtra;
    c->cursor = wc->hCursor;
    c->background = wc->hbrBackground;
    c->instance = wc->hInstance;
    // The record is built before the lock is taken, so only the check and the insert run under it.
    std::lock_guard<std::mutex> lock(g_classMutex);
    auto key = Lower(wc->lpszClassName);
    // Names are compared case-insensitively. A second registration fails and keeps the first
    // class.
    if (Classes().count(key)) {
        SetLastError(1410); // ERROR_CLASS_ALREADY_EXISTS
        return 0;
    }
    Classes()[key] = c;
    // The atom comes from the class count. Example: the first class registered gives 0xC001. When
    // the built-in ScrollBar class is already present, the next one gives 0xC002.
    return static_cast<ATOM>(0xC000 + Classes().size());
}

ATOM RegisterClassExW(const WNDCLASSEXW* wc) {
    // The fields are copied in WNDCLASSW's declared order. The extended structure's small icon and
    // size field are not used.
    WNDCLASSW w{wc->style, wc->lpfnWndProc, wc->cbClsExtra,    wc->cbWndExtra,   wc->hInstance,
                wc->hIcon, wc->hCursor,     wc->hbrBackground, wc->lpszMenuName, wc->lpszClassName};
    return RegisterClassW(&w);
}

// Windows already created keep their class record, which they share, so removal only stops new
// windows from using the name.
BOOL UnregisterClassW(LPCWSTR name, HINSTANCE) {
    std::lock_guard<std::mutex> lock(g_classMutex);
    return Classes().erase(Lower(name)) ? TRUE : FALSE;
}

// Registers the built-in and control classes before looking a name up. Both run before
// g_classMutex is taken, because registering locks it too and std::mutex is not recursive.
static std::shared_ptr<ClassRec> FindClass(LPCWSTR name) {
    EnsureBuiltinClasses();
    EnsureControlClasses();
    std::lock_guard<std::mutex> lock(g_classMutex);
    auto it = Classes().find(Lower(name));
    return it == Classes().end() ? nullptr : it->second;
}

// The class name given back is the caller's own pointer, not a stored copy. Fields the record does
// not keep are zeroed.
BOOL GetClassInfoW(HINSTANCE, LPCWSTR name, WNDCLASSW* wc) {
    auto c = FindClass(name);
    if (!c) return FALSE;
    *wc = WNDCLASSW{};
    wc->style = c->style;
    wc->lpfnWndProc = c->proc;
    wc->cbWndExtra = c->cbWndExtra;
    wc->hCursor = c->cursor;
    wc->hbrBackground = c->background;
    wc->hInstance = c->instance;
    wc->lpszClassName = name;
    return TRUE;
}

int GetClassNameW(HWND hwnd, LPWSTR buf, int max) {
    auto w = Find(hwnd);
    // Returns 0 for an unknown window or no room. Otherwise the name is cut to max - 1 characters
    // and terminated, and the count copied is returned.
    if (!w || max <= 0) return 0;
    int n = std::min<int>(static_cast<int>(w->cls->name.size()), max - 1);
    std::copy_n(w->cls->name.data(), n, buf);
    buf[n] = 0;
    return n;
}

// Only GCL_STYLE is answered; every other index gives 0.
DWORD GetClassLongW(HWND hwnd, int index) {
    auto w = Find(hwnd);
    if (!w) return 0;
    if (index == GCL_STYLE) return w->cls->style;
    return 0;
}

// --- Tracking sizes -----------------------------------------------------------------

// Top-level windows with a sizing border are asked for their tracking sizes
// whenever their size is about to change, and held between them; others
// keep any size they are given (Windows holds plain overlapped windows too;
// nothing here relies on that).
static bool AsksMinMax(const Wnd& w) {
    // Only top-level windows with a sizing frame take part; the check is the same for creation,
    // resizing and style changes.
    return !w.parent && !(w.style & WS_CHILD) && (w.style & WS_THICKFRAME);
}

static void QueryMinMax(const std::shared_ptr<Wnd>& w) {
    // Windows that do not take part get limits so wide that HoldSize would never change them;
    // HoldSize skips them anyway.
    if (!AsksMinMax(*w)) {
        w->minTrack = POINT{0, 0};
        w->maxTrack = POINT{0x7FFF, 0x7FFF};
        return;
    }
    // The default maximised size and position start from the primary screen's work area widened by
    // the frame, so that the frame lies outside that area.
    RECT work = GetScreenInfo().work;
    RECT f = FrameInsets(*w);
    MINMAXINFO mmi{};
    mmi.ptMaxSize =
        POINT{work.right - work.left + f.left + f.right, work.bottom - work.top + f.left + f.right};
    mmi.ptMaxPosition = POINT{work.left - f.left, work.top - f.left};
    mmi.ptMinTrackSize = POINT{GetSystemMetrics(SM_CXMINTRACK), GetSystemMetrics(SM_CYMINTRACK)};
    mmi.ptMaxTrackSize = POINT{GetSystemMetrics(SM_CXMAXTRACK), GetSystemMetrics(SM_CYMAXTRACK)};
    // The window procedure may change any field and may even destroy the window, so each caller
    // checks IsWindow afterwards.
    SendMessageW(w->hwnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi));
    // Negative minimums become zero, and the maximum is never below the minimum, so the later
    // clamp always has a valid range.
    w->minTrack = POINT{std::max<LONG>(mmi.ptMinTrackSize.x, 0), std::max<LONG>(mmi.ptMinTrackSize.y, 0)};
    w->maxTrack =
        POINT{std::max(mmi.ptMaxTrackSize.x, w->minTrack.x), std::max(mmi.ptMaxTrackSize.y, w->minTrack.y)};
}

// Clamps width and height to the tracking sizes and keeps the top-left corner fixed. Example: with
// a minimum width of 100, a rectangle 50 wide at left 10 becomes {10, ..., 110, ...}.
static void HoldSize(const Wnd& w, RECT* r) {
    if (!AsksMinMax(w)) return;
    LONG cx = std::clamp<LONG>(r->right - r->left, w.minTrack.x, w.maxTrack.x);
    LONG cy = std::clamp<LONG>(r->bottom - r->top, w.minTrack.y, w.maxTrack.y);
    r->right = r->left + cx;
    r->bottom = r->top + cy;
}

// Grows a client rectangle to the window rectangle the same styles would produce. It uses the same
// inset and border rules as Layout, so the two agree. Example: insets {4, 24, 4, 4} turn {0, 0,
// 292, 172} into {-4, -24, 296, 176}.
BOOL AdjustWindowRectEx(LPRECT rect, DWORD style, BOOL menu, DWORD exStyle) {
    if (!rect) return FALSE;
    // A temporary record with no parent, so IsDecorated judges by style alone.
    Wnd w;
    w.style = style;
    w.exStyle = exStyle;
    // Child styles get no frame. The border still applies, because BorderOf counts WS_BORDER when
    // the window is not decorated.
    RECT f = (style & WS_CHILD) ? RECT{0, 0, 0, 0} : FrameInsets(w);
    int b = BorderOf(w);
    rect->left -= f.left + b;
    // The menu height is added only for windows that can have a menu bar, that is, non-child
    // windows.
    rect->top -= f.top + b + (menu && !(style & WS_CHILD) ? MenuBarHeight() : 0);
    rect->right += f.right + b;
    rect->bottom += f.bottom + b;
    return TRUE;
}

BOOL AdjustWindowRect(LPRECT rect, DWORD style, BOOL menu) {
    return AdjustWindowRectEx(rect, style, menu, 0);
}

// --- Creation and destruction -------------------------------------------------------

// A decorated top-level window about to be shown is moved wholly onto the
// work area of the screen that holds its owner (its own, unowned), its
// top-left corner kept there when it is larger: a dialog placed by its
// owner's corner or by a stored size must not open with its buttons below
// the screen, nor on another screen than its owner. True when it moved.
static bool KeepOnWorkArea(Wnd& w) {
    // Maximised and minimised windows keep the geometry their state gave them.
    if (!IsDecorated(w) || (w.style & (WS_MAXIMIZE | WS_MINIMIZE))) return false;
    RECT holder = w.rect;
    // The owner's root window decides which screen is used; an unowned window uses its own
    // rectangle.
    if (auto o = w.owner ? Find(GetAncestor(w.owner, GA_ROOT)) : nullptr) holder = o->rect;
    const RECT work = ScreenHolding(holder).work;
    if (IsRectEmpty(&work)) return false;
    const LONG cx = w.rect.right - w.rect.left, cy = w.rect.bottom - w.rect.top;
    // Each axis moves left or up just far enough to fit, but never past the work area's left or
    // top edge. Example: a work area of {0, 0, 1920, 1040} moves a 400x300 window at (1700, 900)
    // to (1520, 740). A window 2000 wide goes to x = 0.
    const LONG x = std::max(work.left, std::min(w.rect.left, work.right - cx));
    const LONG y = std::max(work.top, std::min(w.rect.top, work.bottom - cy));
    if (x == w.rect.left && y == w.rect.top) return false;
    w.rect = RECT{x, y, x + cx, y + cy};
    return true;
}

static void Activate(HWND hwnd, WORD how = WA_ACTIVE);
static void PassActivationToOwner(const Wnd& w);

// Runs the creation messages in the same order as the real API. Any handler may destroy the
// window, so IsWindow is checked after each message and the result is null when it is gone.
HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y, int cx,
                     int cy, HWND parent, HMENU menu, HINSTANCE inst, LPVOID param) {
    // The built-in classes are registered by this lookup the first time it runs.
    auto cls = FindClass(className);
    if (!cls) {
        SetLastError(1407); // ERROR_CANNOT_FIND_WND_CLASS
        return nullptr;
    }
    std::shared_ptr<Wnd> parentRec;
    if (parent) {
        parentRec = Find(parent);
        if (!parentRec) {
            SetLastError(1400); // ERROR_INVALID_WINDOW_HANDLE
            return nullptr;
        }
    }
    // A WS_CHILD window needs a parent that exists; an unknown parent fails earlier with error
    // 1400.
    if ((style & WS_CHILD) && !parentRec) {
        SetLastError(1406); // ERROR_TLW_WITH_WSCHILD
        return nullptr;
    }
    // CW_USEDEFAULT in x also resets y, and in cx also sets cy, so the second value of each pair
    // is ignored.
    if (x == CW_USEDEFAULT) x = y = 0;
    if (cx == CW_USEDEFAULT) cx = 640, cy = 480;
    // The window goes into the map before any message is sent, so handlers that run during
    // creation can already find it by its handle.
    auto w = std::make_shared<Wnd>();
    {
        std::lock_guard<std::mutex> lock(g_regMutex);
        uintptr_t id = g_nextId;
        g_nextId += 4;
        w->hwnd = reinterpret_cast<HWND>(id);
        Registry()[id] = w;
    }
    HWND hwnd = w->hwnd;
    w->thread = std::this_thread::get_id();
    w->threadId = GetCurrentThreadId();
    w->cls = cls;
    w->proc = cls->proc;
    w->style = style;
    w->exStyle = exStyle;
    // For a child, the menu argument is its control id and the parent lists it as topmost. For a
    // top-level window, the parent argument names its owner, which is the root of that window.
    if (style & WS_CHILD) {
        w->parent = parent;
        w->id = reinterpret_cast<UINT_PTR>(menu);
        parentRec->children.push_back(hwnd);
    } else {
        w->owner = parent ? GetAncestor(parent, GA_ROOT) : nullptr;
        // Only a real menu handle is kept, so a top-level window created with an id-like value has
        // no menu bar.
        w->menu = IsMenu(menu) ? menu : nullptr;
    }
    w->rect = RECT{x, y, x + std::max(cx, 0), y + std::max(cy, 0)};
    // The extra bytes start zeroed, and a negative count gives none.
    w->extra.assign(std::max(cls->cbWndExtra, 0), 0);
    // An integer resource passed as the name is not text, so it is not stored.
    if (windowName && !IS_INTRESOURCE(windowName)) w->text = windowName;
    // A bar control starts visible, with the range 0 to 100.
    if (IsBarControl(*w)) {
        w->vbar.visible = true;
        w->vbar.info.nMax = 100;
    }
    // The client rectangle must exist before the host creates its view, because the host reads it
    // through GetHostView.
    Layout(*w);
    if (g_backend) {
        g_backend->HostCreate(hwnd);
        // The name it was made with is its caption until WM_SETTEXT changes it.
        if (!w->text.empty()) g_backend->HostSetText(hwnd, w->text);
    }

    // Fields follow CREATESTRUCTW's declared order; cy and cx come before y and x there.
    CREATESTRUCTW cs{param,      inst,      menu,   parent, cy, cx, y, x, static_cast<LONG>(style),
                     windowName, className, exStyle};
    // The hook sees the window before WM_NCCREATE, with no messages delivered yet.
    if (g_createHook) g_createHook(hwnd, &cs);
    // Size limits are applied before WM_NCCREATE, and the CREATESTRUCT reports the held size, so
    // the handlers see the size the window really has.
    if (AsksMinMax(*w)) {
        QueryMinMax(w);
        if (!IsWindow(hwnd)) return nullptr;
        RECT held = w->rect;
        HoldSize(*w, &held);
        if (!EqualRect(&held, &w->rect)) {
            w->rect = held;
            Layout(*w);
            cs.cx = held.right - held.left;
            cs.cy = held.bottom - held.top;
            Sync(hwnd);
        }
    }
    // A zero reply from WM_NCCREATE, or -1 from WM_CREATE, cancels creation. The window is then
    // destroyed and null is returned.
    if (!SendMessageW(hwnd, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs))) {
        DestroyWindow(hwnd);
        return nullptr;
    }
    if (!IsWindow(hwnd)) return nullptr;
    if (SendMessageW(hwnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
        DestroyWindow(hwnd);
        return nullptr;
    }
    if (!IsWindow(hwnd)) return nullptr;
    // The created flag lets SetWindowLongPtrW know that style changes from here on should ask for
    // the tracking sizes again.
    w->created = true;
    RECT c = ClientRectOf(*w);
    // Sent once after WM_CREATE, even when the size is unchanged, so windows can lay out their
    // children.
    SendMessageW(hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(c.right, c.bottom));
    // The WM_MOVE position is the client area's origin in parent or screen coordinates, which is
    // the window rectangle's corner plus the client offset.
    SendMessageW(hwnd, WM_MOVE, 0, MAKELPARAM(w->rect.left + w->client.left, w->rect.top + w->client.top));
    if (!IsWindow(hwnd)) return nullptr;
    // A window created with WS_VISIBLE goes through the showing steps here, because ShowWindow
    // would see it as already visible and do nothing.
    if (w->style & WS_VISIBLE) {
        if (KeepOnWorkArea(*w))
            SendMessageW(hwnd, WM_MOVE, 0,
                         MAKELPARAM(w->rect.left + w->client.left, w->rect.top + w->client.top));
        if (!IsWindow(hwnd)) return nullptr;
        Sync(hwnd);
        InvalidateRect(hwnd, nullptr, TRUE);
        if (!w->parent) NoteTopLevelShown(hwnd);
        if (!w->parent) Activate(hwnd);
    }
    return IsWindow(hwnd) ? hwnd : nullptr;
}

// WM_DESTROY goes to the parent before its children. The child list is copied because a handler
// may destroy or add children while it runs.
static void SendDestroy(HWND hwnd) {
    auto w = Find(hwnd);
    if (!w) return;
    SendMessageW(hwnd, WM_DESTROY, 0, 0);
    std::vector<HWND> kids = w->children;
    for (HWND k : kids) SendDestroy(k);
}

namespace win32bk {
void ForgetWindowInput(HWND hwnd);
void KillTimersOf(HWND hwnd);
} // namespace win32bk

// WM_NCDESTROY goes to the children first, then the window. Only afterwards is the window flagged
// dead and removed, so each handler still finds its own window.
static void SendNcDestroy(HWND hwnd) {
    auto w = Find(hwnd);
    if (!w) return;
    std::vector<HWND> kids = w->children;
    for (HWND k : kids) SendNcDestroy(k);
    SendMessageW(hwnd, WM_NCDESTROY, 0, 0);
    w->dead = true;
    // std::exchange clears the field before DestroyMenu runs, so no path can reach the menu
    // through this window again.
    if (!w->parent && w->menu) DestroyMenu(std::exchange(w->menu, nullptr));
    KillTimersOf(hwnd);
    ForgetWindowInput(hwnd);
    // The window leaves its parent's child list, so sibling order and hit-testing no longer see
    // it.
    if (w->parent)
        if (auto p = Find(w->parent)) std::erase(p->children, hwnd);
    {
        std::lock_guard<std::mutex> lock(g_regMutex);
        Registry().erase(reinterpret_cast<uintptr_t>(hwnd));
    }
    if (g_backend) g_backend->HostDestroy(hwnd);
}

// The destroying flag makes nested calls from message handlers return TRUE without starting a
// second teardown.
BOOL DestroyWindow(HWND hwnd) {
    auto w = Find(hwnd);
    if (!w || w->destroying) return w ? TRUE : FALSE;
    w->destroying = true;
    // Owned top-level windows go first.
    std::vector<HWND> owned;
    {
        std::lock_guard<std::mutex> lock(g_regMutex);
        for (auto& [id, o] : Registry())
            if (o->owner == hwnd && !o->dead) owned.push_back(o->hwnd);
    }
    for (HWND o : owned) DestroyWindow(o);
    // Activation is handed on while the window is still whole, and focus and capture inside it are
    // dropped before any message is sent.
    PassActivationToOwner(*w);
    HWND focus = GetFocus();
    if (focus && (focus == hwnd || IsChild(hwnd, focus))) SetFocus(nullptr);
    HWND cap = GetCapture();
    if (cap && (cap == hwnd || IsChild(hwnd, cap))) ReleaseCapture();
    // The window is hidden on the host before the destroy messages, so the screen stops showing
    // it.
    if (w->style & WS_VISIBLE) {
        w->style &= ~WS_VISIBLE;
        Sync(hwnd);
    }
    SendDestroy(hwnd);
    SendNcDestroy(hwnd);
    return TRUE;
}

// Each round picks one top-level window of this thread and destroys it, then scans again.
// Destroying changes the map, so it cannot be done while iterating over it.
void win32bk::DestroyAllWindows() {
    for (;;) {
        HWND top = nullptr;
        {
            std::lock_guard<std::mutex> lock(g_regMutex);
            for (auto& [id, w] : Registry())
                if (!w->dead && !w->parent && !w->destroying && w->thread == std::this_thread::get_id()) {
                    top = w->hwnd;
                    break;
                }
        }
        if (!top) return;
        DestroyWindow(top);
    }
}

BOOL IsWindow(HWND hwnd) {
    return hwnd && Find(hwnd) ? TRUE : FALSE;
}

// True when parent is any ancestor, not only the direct one.
BOOL IsChild(HWND parent, HWND hwnd) {
    for (auto w = Find(hwnd); w && w->parent; w = Find(w->parent))
        if (w->parent == parent) return TRUE;
    return FALSE;
}

// A window counts as visible only if it and every ancestor carry WS_VISIBLE.
BOOL IsWindowVisible(HWND hwnd) {
    auto w = Find(hwnd);
    if (!w) return FALSE;
    for (; w; w = w->parent ? Find(w->parent) : nullptr)
        if (!(w->style & WS_VISIBLE)) return FALSE;
    return TRUE;
}

BOOL IsWindowEnabled(HWND hwnd) {
    auto w = Find(hwnd);
    return w && !(w->style & WS_DISABLED) ? TRUE : FALSE;
}

BOOL EnableWindow(HWND hwnd, BOOL enable) {
    auto w = Find(hwnd);
    if (!w) return FALSE;
    // The return value is the previous disabled state, as in the real API: TRUE means the window
    // was disabled.
    BOOL wasDisabled = (w->style & WS_DISABLED) ? TRUE : FALSE;
    // When nothing changes, no WM_ENABLE is sent and the host is not updated.
    if (enable == !wasDisabled) return wasDisabled;
    if (enable)
        w->style &= ~WS_DISABLED;
    else {
        w->style |= WS_DISABLED;
        // A disabled window cannot keep the focus or capture, and neither can a child under it
        // holding the focus.
        HWND focus = GetFocus();
        if (focus && (focus == hwnd || IsChild(hwnd, focus))) SetFocus(nullptr);
        if (GetCapture() == hwnd) ReleaseCapture();
    }
    Sync(hwnd);
    SendMessageW(hwnd, WM_ENABLE, enable ? TRUE : FALSE, 0);
    return wasDisabled;
}

// A top-level window shown (not SW_SHOWNA / SW_SHOWNOACTIVATE) becomes the active one.
namespace win32bk {
void ActivateWindow(HWND hwnd);
}
// Activates without a click; ClickActivateWindow passes WA_CLICKACTIVE so the window can tell how
// it was activated.
void win32bk::ActivateWindow(HWND hwnd) {
    Activate(hwnd);
}
void win32bk::ClickActivateWindow(HWND hwnd) {
    Activate(hwnd, WA_CLICKACTIVE);
}

// The display made a top-level window the active one (the user clicked its
// caption or switched to it): the window is activated as the program's own
// activation does it, which gives the focus back to the window inside it
// that had it (a dialog's control, a frame's view). A window disabled under
// a modal window it owns passes the activation on to that one, which is
// returned for the display to activate in its place.
HWND win32bk::DisplayActivated(HWND hwnd) {
    // Hidden, child, unknown windows and windows being destroyed are ignored.
    auto w = Find(hwnd);
    if (!w || w->parent || w->destroying || !(w->style & WS_VISIBLE)) return nullptr;
    if (w->style & WS_DISABLED) {
        const HWND active = GetActiveWindow();
        // Walks the owner chain up from the active window. If the clicked window owns it at any
        // depth, the active window is returned so the display keeps it in front.
        for (HWND o = active ? GetWindow(active, GW_OWNER) : nullptr; o; o = GetWindow(o, GW_OWNER))
            if (o == hwnd) return active;
        return nullptr;
    }
    Activate(hwnd);
    return nullptr;
}

// Does nothing when the window is already active or is disabled. Otherwise the old window hears
// WA_INACTIVE with the new one in lParam, then the new one hears how it was activated, with the
// old one in lParam.
static void Activate(HWND hwnd, WORD how) {
    HWND prev = GetActiveWindow();
    if (prev == hwnd || !IsWindowEnabled(hwnd)) return;
    if (prev) SendMessageW(prev, WM_ACTIVATE, WA_INACTIVE, reinterpret_cast<LPARAM>(hwnd));
    // The deactivation handler may have destroyed the window being activated.
    if (IsWindow(hwnd)) SendMessageW(hwnd, WM_ACTIVATE, how, reinterpret_cast<LPARAM>(prev));
}

// The active window hidden or going away hands the activation to its owner
// when the owner can take it (shown, enabled and not going away itself).
static void PassActivationToOwner(const Wnd& w) {
    // Only an active top-level window with an owner hands activation on.
    if (w.parent || !w.owner || GetActiveWindow() != w.hwnd) return;
    auto owner = Find(w.owner);
    if (!owner || owner->destroying || !(owner->style & WS_VISIBLE) || (owner->style & WS_DISABLED)) return;
    Activate(w.owner);
}

BOOL ShowWindow(HWND hwnd, int cmd) {
    // Returns whether the window was visible before the call, as the real API does.
    auto w = Find(hwnd);
    if (!w) return FALSE;
    BOOL was = (w->style & WS_VISIBLE) ? TRUE : FALSE;
    bool show = cmd != SW_HIDE;
    // For top-level windows, the state commands (minimise, maximise, restore) are applied first,
    // even when the visibility does not change.
    if (!w->parent) {
        // A new state, even with the same rectangle (a minimised window
        // restored to maximised), is the display's to show.
        const DWORD state = w->style & (WS_MINIMIZE | WS_MAXIMIZE);
        ApplyShowCommand(hwnd, cmd);
        if (!IsWindow(hwnd)) return was;
        if ((w->style & (WS_MINIMIZE | WS_MAXIMIZE)) != state) Sync(hwnd);
    }
    // Showing a window that is already shown, or hiding one that is already hidden, stops here
    // after any state change.
    if (show == static_cast<bool>(was)) return was;
    SendMessageW(hwnd, WM_SHOWWINDOW, show, 0);
    if (!IsWindow(hwnd)) return was;
    // The work-area check runs before WS_VISIBLE is set, so one Sync shows the window at its final
    // place.
    const bool moved = show && KeepOnWorkArea(*w);
    if (show)
        w->style |= WS_VISIBLE;
    else
        w->style &= ~WS_VISIBLE;
    Sync(hwnd);
    win32bk::ImeWindowMoved(hwnd);
    if (moved)
        SendMessageW(hwnd, WM_MOVE, 0,
                     MAKELPARAM(w->rect.left + w->client.left, w->rect.top + w->client.top));
    if (!IsWindow(hwnd)) return was;
    if (!show) PassActivationToOwner(*w);
    if (show && !w->parent) NoteTopLevelShown(hwnd);
    // Showing without activation leaves the active window as it is, and so does SW_SHOWMINIMIZED.
    if (show && !w->parent && cmd != SW_SHOWNA && cmd != SW_SHOWNOACTIVATE && cmd != SW_SHOWMINIMIZED)
        Activate(hwnd);
    if (show)
        InvalidateRect(hwnd, nullptr, TRUE);
    else if (w->parent) {
        RECT r = w->rect;
        InvalidateRect(w->parent, &r, TRUE);
    }
    return was;
}

// Only HWND_TOP and HWND_BOTTOM change the order, and only among siblings; top-level windows are
// not reordered here.
BOOL SetWindowPos(HWND hwnd, HWND after, int x, int y, int cx, int cy, UINT flags) {
    auto w = Find(hwnd);
    if (!w) return FALSE;
    RECT old = w->rect;
    RECT r = old;
    // A move keeps the current size; the size is applied next from the same left and top.
    if (!(flags & SWP_NOMOVE)) r = RECT{x, y, x + (r.right - r.left), y + (r.bottom - r.top)};
    if (!(flags & SWP_NOSIZE)) {
        r.right = r.left + std::max(cx, 0), r.bottom = r.top + std::max(cy, 0);
        // The tracking sizes are asked for again on every resize, because the window procedure may
        // change its limits.
        if (AsksMinMax(*w)) {
            QueryMinMax(w);
            if (!IsWindow(hwnd)) return FALSE;
            HoldSize(*w, &r);
        }
    }
    if (!(flags & SWP_NOZORDER) && w->parent && (after == HWND_TOP || after == HWND_BOTTOM)) {
        if (auto p = Find(w->parent)) {
            // The last element of the child list is the topmost sibling, and the first is the
            // bottom one.
            std::erase(p->children, hwnd);
            if (after == HWND_TOP)
                p->children.push_back(hwnd);
            else
                p->children.insert(p->children.begin(), hwnd);
        }
    }
    // Whether the window really appeared or disappeared is read before the style changes.
    const bool shown = (flags & SWP_SHOWWINDOW) && !(w->style & WS_VISIBLE);
    if (flags & SWP_SHOWWINDOW) w->style |= WS_VISIBLE;
    const bool hidden = (flags & SWP_HIDEWINDOW) && (w->style & WS_VISIBLE);
    if (flags & SWP_HIDEWINDOW) w->style &= ~WS_VISIBLE;
    w->rect = r;
    // Only a top-level window shown by this call is kept on the work area; a plain move may leave
    // the screen.
    if (shown && KeepOnWorkArea(*w)) r = w->rect;
    bool moved = old.left != r.left || old.top != r.top;
    // SWP_FRAMECHANGED forces WM_SIZE even when the client size is unchanged.
    Relayout(w, (flags & SWP_FRAMECHANGED) != 0);
    if (!IsWindow(hwnd)) return TRUE;
    if (moved || shown || hidden || !EqualRect(&old, &r)) win32bk::ImeWindowMoved(hwnd);
    if (hidden) PassActivationToOwner(*w);
    if (moved) SendMessageW(hwnd, WM_MOVE, 0, MAKELPARAM(r.left + w->client.left, r.top + w->client.top));
    // The parent repaints the area the child used to cover, unless SWP_NOREDRAW is given.
    if (w->parent && !(flags & SWP_NOREDRAW) && (moved || !EqualRect(&old, &r)))
        InvalidateRect(w->parent, &old, TRUE);
    return TRUE;
}

// A move and resize that never changes the z-order or activation. With repaint FALSE, the parent
// is not invalidated.
BOOL MoveWindow(HWND hwnd, int x, int y, int w, int h, BOOL repaint) {
    return SetWindowPos(hwnd, nullptr, x, y, w, h,
                        SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW));
}

namespace win32bk {
// The host reports the inner area it shows. The frame insets are added back to get the window
// rectangle. Example: (100, 50) sized 300x200 with insets {4, 24, 4, 4} gives {96, 26, 404, 254}.
void HostResized(HWND hwnd, int x, int y, int cx, int cy) {
    auto w = Find(hwnd);
    if (!w) return;
    RECT f = FrameInsets(*w);
    RECT r{x - f.left, y - f.top, x + cx + f.right, y + cy + f.bottom};
    // An unchanged report ends here, so the Sync sent by Relayout cannot start the same report
    // again.
    if (EqualRect(&r, &w->rect)) return;
    bool moved = r.left != w->rect.left || r.top != w->rect.top;
    w->rect = r;
    Relayout(w);
    win32bk::ImeWindowMoved(hwnd);
    if (moved && IsWindow(hwnd))
        SendMessageW(hwnd, WM_MOVE, 0, MAKELPARAM(r.left + w->client.left, r.top + w->client.top));
}
} // namespace win32bk

// A child's rectangle is held relative to its parent's client area, so it is shifted by that
// area's screen origin. For top-level windows the offset stays 0,0.
BOOL GetWindowRect(HWND hwnd, LPRECT rect) {
    auto w = Find(hwnd);
    if (!w || !rect) return FALSE;
    POINT p{0, 0};
    if (w->parent) ClientToScreen(w->parent, &p);
    *rect = w->rect;
    OffsetRect(rect, p.x, p.y);
    return TRUE;
}

BOOL GetClientRect(HWND hwnd, LPRECT rect) {
    auto w = Find(hwnd);
    if (!w || !rect) return FALSE;
    *rect = ClientRectOf(*w);
    return TRUE;
}

// Adds the client offset of the window and of every ancestor, each within its own rectangle. The
// total is the client origin in screen coordinates.
BOOL ClientToScreen(HWND hwnd, LPPOINT pt) {
    auto w = Find(hwnd);
    if (!w) return FALSE;
    for (; w; w = w->parent ? Find(w->parent) : nullptr) {
        pt->x += w->rect.left + w->client.left;
        pt->y += w->rect.top + w->client.top;
    }
    return TRUE;
}

// Finds the window's client origin on screen and subtracts it. It fails for unknown handles and
// leaves pt unchanged.
BOOL ScreenToClient(HWND hwnd, LPPOINT pt) {
    POINT o{0, 0};
    if (!ClientToScreen(hwnd, &o)) return FALSE;
    pt->x -= o.x;
    pt->y -= o.y;
    return TRUE;
}

// A null handle stands for the screen. The returned value packs the x shift in the low word and
// the y shift in the high word.
int MapWindowPoints(HWND from, HWND to, LPPOINT pts, UINT count) {
    POINT a{0, 0}, b{0, 0};
    if (from) ClientToScreen(from, &a);
    if (to) ClientToScreen(to, &b);
    int dx = a.x - b.x, dy = a.y - b.y;
    for (UINT i = 0; i < count; ++i) pts[i].x += dx, pts[i].y += dy;
    return MAKELONG(dx, dy);
}

HWND GetParent(HWND hwnd) {
    auto w = Find(hwnd);
    if (!w) return nullptr;
    // A top-level window reports its owner, as the real API does.
    return w->parent ? w->parent : w->owner;
}

// Only the parent link and the child lists change. WS_CHILD, the owner and the stored rectangle
// stay as they were.
HWND SetParent(HWND hwnd, HWND parent) {
    auto w = Find(hwnd);
    if (!w) return nullptr;
    HWND old = w->parent;
    if (old)
        if (auto p = Find(old)) std::erase(p->children, hwnd);
    w->parent = parent;
    if (parent)
        if (auto p = Find(parent)) p->children.push_back(hwnd);
    Sync(hwnd);
    return old;
}

HWND GetAncestor(HWND hwnd, UINT flags) {
    auto w = Find(hwnd);
    if (!w) return nullptr;
    // GA_PARENT gives the direct parent; any other flag walks up to the root window.
    if (flags == GA_PARENT) return w->parent;
    while (w->parent) w = Find(w->parent);
    return w->hwnd;
}

HWND GetWindow(HWND hwnd, UINT cmd) {
    auto w = Find(hwnd);
    if (!w) return nullptr;
    // Sibling order follows the child list, where the last element is the topmost. NEXT therefore
    // steps toward the front of the list and PREV toward its end.
    if (cmd == GW_OWNER) return w->owner;
    if (cmd == GW_CHILD) return w->children.empty() ? nullptr : w->children.back();
    auto p = w->parent ? Find(w->parent) : nullptr;
    if (!p) return nullptr;
    auto& k = p->children;
    auto it = std::find(k.begin(), k.end(), hwnd);
    switch (cmd) {
    case GW_HWNDFIRST: return k.back();
    case GW_HWNDLAST: return k.front();
    case GW_HWNDNEXT: return it == k.begin() ? nullptr : *(it - 1);
    case GW_HWNDPREV: return it + 1 == k.end() ? nullptr : *(it + 1);
    }
    return nullptr;
}

// Only direct children are searched, and the first with a matching id wins.
HWND GetDlgItem(HWND hwnd, int id) {
    auto w = Find(hwnd);
    if (!w) return nullptr;
    for (HWND k : w->children)
        if (auto c = Find(k); c && c->id == static_cast<UINT_PTR>(id)) return k;
    return nullptr;
}

int GetDlgCtrlID(HWND hwnd) {
    auto w = Find(hwnd);
    return w ? static_cast<int>(w->id) : 0;
}

// pt is in the parent's client coordinates, the same ones the child rectangles use. Visible
// children are checked from the topmost down. When no child matches, the parent is returned if pt
// is in its client area, otherwise null.
HWND ChildWindowFromPoint(HWND parent, POINT pt) {
    auto w = Find(parent);
    if (!w) return nullptr;
    for (auto it = w->children.rbegin(); it != w->children.rend(); ++it) {
        auto c = Find(*it);
        if (c && (c->style & WS_VISIBLE) && PtInRect(&c->rect, pt)) return *it;
    }
    RECT cr = ClientRectOf(*w);
    return PtInRect(&cr, pt) ? parent : nullptr;
}

// Among the visible top-level windows under the point, the one with the largest handle wins, which
// is the most recently created. The search then descends into its children until none is hit.
HWND WindowFromPoint(POINT pt) {
    std::vector<std::shared_ptr<Wnd>> tops;
    {
        std::lock_guard<std::mutex> lock(g_regMutex);
        for (auto& [id, w] : Registry())
            if (!w->parent && !w->dead && (w->style & WS_VISIBLE) && PtInRect(&w->rect, pt))
                tops.push_back(w);
    }
    if (tops.empty()) return nullptr;
    auto best =
        std::max_element(tops.begin(), tops.end(), [](auto& a, auto& b) { return a->hwnd < b->hwnd; });
    HWND h = (*best)->hwnd;
    for (;;) {
        POINT c = pt;
        ScreenToClient(h, &c);
        HWND k = ChildWindowFromPoint(h, c);
        // Stops when no child is under the point or the point lands on the window's own client
        // area.
        if (!k || k == h) return h;
        h = k;
    }
}

LONG_PTR GetWindowLongPtrW(HWND hwnd, int index) {
    auto w = Find(hwnd);
    if (!w) return 0;
    switch (index) {
    // The named indexes are handled first, and any other index reads the class's extra bytes.
    case GWLP_WNDPROC: return reinterpret_cast<LONG_PTR>(w->proc);
    case GWLP_HINSTANCE: return reinterpret_cast<LONG_PTR>(w->cls->instance);
    case GWLP_HWNDPARENT: return reinterpret_cast<LONG_PTR>(w->parent ? w->parent : w->owner);
    case GWLP_USERDATA: return w->userData;
    case GWLP_ID: return static_cast<LONG_PTR>(w->id);
    case GWL_STYLE: return static_cast<LONG_PTR>(static_cast<LONG>(w->style));
    case GWL_EXSTYLE: return static_cast<LONG_PTR>(static_cast<LONG>(w->exStyle));
    }
    // An index reads the extra bytes only when a whole LONG_PTR fits. Example: with 16 extra bytes
    // and an 8-byte LONG_PTR, index 8 reads but index 12 gives 0.
    if (index >= 0 && static_cast<size_t>(index) + sizeof(LONG_PTR) <= w->extra.size()) {
        LONG_PTR v;
        std::memcpy(&v, w->extra.data() + index, sizeof v);
        return v;
    }
    return 0;
}

LONG_PTR SetWindowLongPtrW(HWND hwnd, int index, LONG_PTR value) {
    auto w = Find(hwnd);
    if (!w) return 0;
    // The previous value is read through the getter first, so it is returned in the same form.
    LONG_PTR old = GetWindowLongPtrW(hwnd, index);
    switch (index) {
    case GWLP_WNDPROC: w->proc = reinterpret_cast<WNDPROC>(value); break;
    case GWLP_USERDATA: w->userData = value; break;
    case GWLP_ID: w->id = static_cast<UINT_PTR>(value); break;
    case GWLP_HWNDPARENT:
        w->owner = reinterpret_cast<HWND>(value);
        Sync(hwnd);
        break;
    case GWL_STYLE: {
        // WS_VISIBLE and WS_DISABLED keep their current values; only ShowWindow and EnableWindow
        // change them, along with their messages and host updates.
        DWORD keep = w->style & (WS_VISIBLE | WS_DISABLED);
        DWORD before = w->style;
        w->style = (static_cast<DWORD>(value) & ~(WS_VISIBLE | WS_DISABLED)) | keep;
        // A window that becomes sizable learns its tracking sizes now (ModifyStyle(0, WS_THICKFRAME)).
        if (w->created && !w->parent && ((before ^ w->style) & (WS_THICKFRAME | WS_POPUP))) QueryMinMax(w);
        Relayout(w);
        break;
    }
    case GWL_EXSTYLE:
        w->exStyle = static_cast<DWORD>(value);
        Relayout(w);
        break;
    // Other negative indexes change nothing.
    default:
        if (index >= 0 && static_cast<size_t>(index) + sizeof(LONG_PTR) <= w->extra.size())
            std::memcpy(w->extra.data() + index, &value, sizeof value);
    }
    return old;
}

LONG GetWindowLongW(HWND hwnd, int index) {
    return static_cast<LONG>(GetWindowLongPtrW(hwnd, index));
}
LONG SetWindowLongW(HWND hwnd, int index, LONG value) {
    return static_cast<LONG>(SetWindowLongPtrW(hwnd, index, value));
}

// Text goes through messages, so a subclassed procedure can see or change what is set and what is
// read.
BOOL SetWindowTextW(HWND hwnd, LPCWSTR text) {
    return SendMessageW(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)) ? TRUE : FALSE;
}
int GetWindowTextW(HWND hwnd, LPWSTR buf, int max) {
    return static_cast<int>(SendMessageW(hwnd, WM_GETTEXT, max, reinterpret_cast<LPARAM>(buf)));
}
int GetWindowTextLengthW(HWND hwnd) {
    return static_cast<int>(SendMessageW(hwnd, WM_GETTEXTLENGTH, 0, 0));
}

// A null procedure gives 0 instead of a call.
LRESULT CallWindowProcW(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    return proc ? proc(hwnd, msg, wParam, lParam) : 0;
}

// --- Default window procedure ---------------------------------------------------

namespace {
// Alt went down and no other key since (see ForgetLoneAlt).
thread_local bool t_altAlone = false;
} // namespace

// Clears the lone-Alt state, so the next Alt release does not open the menu bar.
void win32bk::ForgetLoneAlt() {
    t_altAlone = false;
}

LRESULT DefWindowProcW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    auto w = Find(hwnd);
    if (!w) return 0;
    // Messages from 0x010D up are offered to ImeDefault first. When it handles one, its result is
    // returned and the switch below is not reached.
    if (LRESULT ime = 0; msg >= 0x010D && ImeDefault(hwnd, msg, wParam, lParam, &ime)) return ime;
    switch (msg) {
    case WM_NCCREATE: return TRUE;
    case WM_SETCURSOR:
        // The parent gets the first chance to set the cursor. In the client area the class cursor
        // is used, and elsewhere the arrow.
        if (w->parent && SendMessageW(w->parent, WM_SETCURSOR, wParam, lParam)) return TRUE;
        if (LOWORD(lParam) == HTCLIENT) {
            if (w->cls->cursor) SetCursor(w->cls->cursor);
            return w->cls->cursor ? TRUE : FALSE;
        }
        SetCursor(LoadCursorW(nullptr, IDC_ARROW));
        return FALSE;
    case WM_MOUSEACTIVATE:
        // The parent decides first; without its word the press activates.
        if (w->parent && (w->style & WS_CHILD))
            if (LRESULT parent = SendMessageW(w->parent, msg, wParam, lParam)) return parent;
        return MA_ACTIVATE;
    case WM_MOUSEWHEEL:
    case WM_MOUSEHWHEEL:
    case WM_CONTEXTMENU:
        // Wheel and context-menu messages go up the chain of child windows until a window handles
        // them. A top-level window returns 0.
        if (w->parent && (w->style & WS_CHILD)) return SendMessageW(w->parent, msg, wParam, lParam);
        return 0;
    case WM_RBUTTONUP: {
        POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        ClientToScreen(hwnd, &p);
        // The context menu is asked for at the click point in screen coordinates.
        SendMessageW(hwnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(hwnd), MAKELPARAM(p.x, p.y));
        return 0;
    }
    case WM_KEYUP:
        // The context-menu key, pressed and released: a context menu asked
        // for from the keyboard, at the position -1, -1.
        if (wParam == VK_APPS)
            SendMessageW(hwnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(hwnd), MAKELPARAM(-1, -1));
        return 0;
    case WM_ERASEBKGND: {
        HBRUSH br = w->cls->background;
        if (!br) return 0;
        // Brush values 1 to 31 follow the Win32 convention of a system colour index plus one, and
        // are turned into that colour's brush.
        if (reinterpret_cast<uintptr_t>(br) <= 31)
            br = GetSysColorBrush(static_cast<int>(reinterpret_cast<uintptr_t>(br)) - 1);
        RECT r = ClientRectOf(*w);
        FillRect(reinterpret_cast<HDC>(wParam), &r, br);
        return 1;
    }
    case WM_PAINT: {
        PAINTSTRUCT ps;
        // Begin and end with nothing drawn, which validates the update region, so WM_PAINT is not
        // sent again.
        BeginPaint(hwnd, &ps);
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_CLOSE: DestroyWindow(hwnd); return 0;
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
    case WM_SYSCHAR: {
        // A lone Alt (down and up with no other key between) opens the menu bar.
        if (msg == WM_SYSKEYDOWN) {
            // Any other key pressed under Alt cancels the lone Alt. Bit 30 set marks an
            // auto-repeat, which keeps the flag as it is.
            if (wParam != VK_MENU)
                t_altAlone = false;
            else if (!(lParam & (1 << 30)))
                t_altAlone = true;
        }
        // An Alt release after another key does nothing, so Alt+key combinations never open the
        // menu bar.
        if (msg == WM_SYSKEYUP && wParam == VK_MENU && !t_altAlone) return 0;
        if (msg == WM_SYSKEYUP) t_altAlone = false;
        // Shift+F10 asks for a context menu, as the context-menu key does.
        if (msg == WM_SYSKEYDOWN && wParam == VK_F10 && GetKeyState(VK_SHIFT) < 0) {
            SendMessageW(hwnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(hwnd), MAKELPARAM(-1, -1));
            return 0;
        }
        MenuBarKey(hwnd, msg, wParam);
        return 0;
    }
    case WM_ACTIVATE:
        // An activated top-level window takes the focus itself; programs that want it elsewhere
        // handle WM_ACTIVATE.
        if (LOWORD(wParam) != WA_INACTIVE && !w->parent) SetFocus(hwnd);
        return 0;
    case WM_SETTEXT:
        // A null text clears the caption, and the host shows every change.
        w->text = lParam ? reinterpret_cast<LPCWSTR>(lParam) : u"";
        if (g_backend) g_backend->HostSetText(hwnd, w->text);
        return TRUE;
    case WM_GETTEXT: {
        // wParam is the buffer size including the terminator; the result is the number of
        // characters copied, without the terminator.
        if (wParam == 0) return 0;
        auto* buf = reinterpret_cast<LPWSTR>(lParam);
        size_t n = std::min<size_t>(w->text.size(), wParam - 1);
        std::copy_n(w->text.data(), n, buf);
        buf[n] = 0;
        return static_cast<LRESULT>(n);
    }
    case WM_GETTEXTLENGTH: return static_cast<LRESULT>(w->text.size());
    }
    return 0;
}

// --- Update regions and scrolling ----------------------------------------------------

namespace win32bk {
void NotePaintPending(HWND hwnd);
}

// The area is clipped to the client area. A rectangle wholly outside it changes nothing but still
// returns TRUE. The erase request stays set until the region is validated.
BOOL InvalidateRect(HWND hwnd, LPCRECT rect, BOOL erase) {
    auto w = Find(hwnd);
    if (!w) return FALSE;
    RECT c = ClientRectOf(*w);
    RECT r = c;
    if (rect && !IntersectRect(&r, rect, &c)) return TRUE;
    w->update.Add(r);
    if (erase) w->erase = true;
    NotePaintPending(hwnd);
    return TRUE;
}

BOOL InvalidateRgn(HWND hwnd, HRGN rgn, BOOL erase) {
    if (!rgn) return InvalidateRect(hwnd, nullptr, erase);
    // Each rectangle of the region is added on its own, with the same erase flag.
    Region* reg = RegionOf(rgn);
    for (const RECT& r : reg->Rects()) InvalidateRect(hwnd, &r, erase);
    return TRUE;
}

// A null rectangle clears everything. The erase request is dropped only once nothing is left to
// paint.
BOOL ValidateRect(HWND hwnd, LPCRECT rect) {
    auto w = Find(hwnd);
    if (!w) return FALSE;
    if (rect)
        w->update.Subtract(*rect);
    else
        w->update.Clear();
    if (w->update.Empty()) w->erase = false;
    return TRUE;
}

BOOL GetUpdateRect(HWND hwnd, LPRECT rect, BOOL) {
    auto w = Find(hwnd);
    if (!w) return FALSE;
    if (rect) *rect = w->update.Bounds();
    return w->update.Empty() ? FALSE : TRUE;
}

// Any non-empty update region is reported as COMPLEXREGION, even a single rectangle.
int GetUpdateRgn(HWND hwnd, HRGN rgn, BOOL) {
    auto w = Find(hwnd);
    if (!w || !rgn) return ERROR;
    *RegionOf(rgn) = w->update;
    return w->update.Empty() ? NULLREGION : COMPLEXREGION;
}

namespace win32bk {
// Set while UpdateWindow paints: what it paints reaches the screen at once.
thread_local int t_presentNow = 0;
} // namespace win32bk

// The counter, not a flag, lets nested UpdateWindow calls during painting keep the immediate mode
// until the outermost call ends. Children are painted after their parent, each through its own
// call.
BOOL UpdateWindow(HWND hwnd) {
    auto w = Find(hwnd);
    if (!w) return FALSE;
    ++t_presentNow;
    // Hidden windows, or windows under a hidden ancestor, are not painted even when they have
    // pending areas.
    if (!w->update.Empty() && IsWindowVisible(hwnd)) SendMessageW(hwnd, WM_PAINT, 0, 0);
    --t_presentNow;
    std::vector<HWND> kids = w->children;
    for (HWND k : kids) UpdateWindow(k);
    return TRUE;
}

BOOL RedrawWindow(HWND hwnd, const RECT* rect, HRGN rgn, UINT flags) {
    if (flags & RDW_INVALIDATE) {
        if (rgn)
            InvalidateRgn(hwnd, rgn, (flags & RDW_ERASE) != 0);
        else
            InvalidateRect(hwnd, rect, (flags & RDW_ERASE) != 0);
        // Children are invalidated as a whole and without RDW_UPDATENOW. The single UpdateWindow
        // below paints the whole tree anyway.
        if (flags & RDW_ALLCHILDREN)
            if (auto w = Find(hwnd))
                for (HWND k : std::vector<HWND>(w->children))
                    RedrawWindow(k, nullptr, nullptr, flags & ~RDW_UPDATENOW);
    }
    if (flags & RDW_VALIDATE) ValidateRect(hwnd, rect);
    if (flags & RDW_UPDATENOW) UpdateWindow(hwnd);
    return TRUE;
}

int ScrollWindowEx(HWND hwnd, int dx, int dy, const RECT* scroll, const RECT* clip, HRGN update,
                   LPRECT updateRect, UINT flags) {
    auto w = Find(hwnd);
    if (!w) return ERROR;
    // The scroll and clip rectangles are limited to the client area; a null one stands for the
    // whole area.
    RECT c = ClientRectOf(*w);
    RECT s = c, k = c;
    if (scroll && !IntersectRect(&s, scroll, &c)) SetRectEmpty(&s);
    if (clip && !IntersectRect(&k, clip, &c)) SetRectEmpty(&k);
    Region uncovered;
    // Only the part inside both rectangles moves. Example: a 200x100 client scrolled by dy = -10
    // leaves {0, 90, 200, 100} uncovered.
    if (!IsRectEmpty(&s) && !IsRectEmpty(&k)) {
        RECT area;
        if (IntersectRect(&area, &s, &k)) {
            uncovered.Add(area);
            RECT moved = s;
            OffsetRect(&moved, dx, dy);
            uncovered.Subtract(moved);
            // The host moves the pixels within the buffer, and the clip rectangle limits where
            // they may land.
            if (Surface* buf = BufferOf(hwnd)) g_backend->ScrollPixels(buf, s, dx, dy, k);
            // Pending invalid areas inside the scrolled rectangle move along.
            Region inside = w->update;
            inside.Intersect(s);
            // Pending areas inside the scrolled part move with the pixels and are clipped to the
            // clip rectangle. Those outside it stay where they were.
            w->update.Subtract(area);
            inside.Offset(dx, dy);
            inside.Intersect(k);
            w->update.Unite(inside);
            Present(hwnd, area);
        }
    }
    // The uncovered area is handed back through the optional region and rectangle.
    if (update) *RegionOf(update) = uncovered;
    if (updateRect) *updateRect = uncovered.Bounds();
    // The uncovered part is invalidated when SW_INVALIDATE is given or no region was passed to
    // receive it.
    if (!uncovered.Empty() && (flags & SW_INVALIDATE || !update)) {
        for (const RECT& r : uncovered.Rects()) InvalidateRect(hwnd, &r, (flags & SW_ERASE) != 0);
    }
    return uncovered.Empty() ? NULLREGION : COMPLEXREGION;
}

BOOL ScrollWindow(HWND hwnd, int dx, int dy, LPCRECT rect, LPCRECT clip) {
    auto w = Find(hwnd);
    if (!w) return FALSE;
    // Children move only when the whole client area scrolls, as in the real API. Their pixels move
    // with the parent's scroll.
    if (!rect) {
        // The whole client area: children move along.
        for (HWND k : std::vector<HWND>(w->children))
            if (auto c = Find(k)) {
                c->rect.left += dx, c->rect.right += dx, c->rect.top += dy, c->rect.bottom += dy;
                Sync(k);
            }
    }
    // This always invalidates and erases the uncovered part.
    ScrollWindowEx(hwnd, dx, dy, rect, clip, nullptr, nullptr, SW_INVALIDATE | SW_ERASE);
    return TRUE;
}

// --- Scroll bars ----------------------------------------------------------------------------

static BarState* BarOf(Wnd& w, int bar) {
    // SB_CTL applies only to a bar control, and uses its vertical state. Standard bars apply only
    // to other windows.
    if (bar == SB_CTL) return IsBarControl(w) ? &w.vbar : nullptr;
    if (IsBarControl(w)) return nullptr;
    if (bar == SB_VERT) return &w.vbar;
    if (bar == SB_HORZ) return &w.hbar;
    return nullptr;
}

// The highest position the thumb can reach. Example: range 0 to 99 with a page of 10 gives 90, and
// a page of 0 gives nMax.
static int Limit(const SCROLLINFO& i) {
    return i.nMax - std::max<int>(static_cast<int>(i.nPage) - 1, 0);
}

// The page is limited to the range, and the position to nMin through Limit. An inverted range
// counts as 0, so the page becomes 0.
static void Clamp(SCROLLINFO& i) {
    long long range = static_cast<long long>(i.nMax) - i.nMin + 1;
    if (range < 0) range = 0;
    if (static_cast<long long>(i.nPage) > range) i.nPage = static_cast<UINT>(range);
    int lim = Limit(i);
    // The upper bound is applied first, so nMin wins when the two bounds cross.
    if (i.nPos > lim) i.nPos = lim;
    if (i.nPos < i.nMin) i.nPos = i.nMin;
}

int SetScrollInfo(HWND hwnd, int bar, LPCSCROLLINFO si, BOOL) {
    auto w = Find(hwnd);
    if (!w || !si) return 0;
    BarState* b = BarOf(*w, bar);
    if (!b) return 0;
    SCROLLINFO& i = b->info;
    // Only the fields named in fMask change; the rest keep their values.
    if (si->fMask & SIF_RANGE) i.nMin = si->nMin, i.nMax = si->nMax;
    if (si->fMask & SIF_PAGE) i.nPage = si->nPage;
    if (si->fMask & SIF_POS) i.nPos = si->nPos;
    Clamp(i);
    // A new range (not a page alone) that leaves room to scroll enables a bar
    // disabled before, as Windows does; with SIF_DISABLENOSCROLL one that
    // leaves none disables it.
    if (si->fMask & (SIF_RANGE | SIF_PAGE | SIF_DISABLENOSCROLL)) {
        // Scrolling is possible when the highest position lies above the minimum. A page alone
        // never enables the arrows, because the mask is taken without SIF_PAGE before it is
        // tested.
        bool scrolls = Limit(i) > i.nMin;
        UINT arrows = b->disabled;
        if (scrolls && (si->fMask & ~SIF_PAGE & (SIF_RANGE | SIF_DISABLENOSCROLL)))
            arrows = ESB_ENABLE_BOTH;
        else if (!scrolls && (si->fMask & SIF_DISABLENOSCROLL))
            arrows = ESB_DISABLE_BOTH;
        if (arrows != b->disabled) {
            EnableScrollBar(hwnd, static_cast<UINT>(bar), arrows);
            // EnableScrollBar may send WM_ENABLE for a bar control, and a handler may destroy the
            // window.
            if (!IsWindow(hwnd)) return 0;
        }
    }
    Sync(hwnd);
    // Returns the position after clamping, which may differ from the one asked for.
    return i.nPos;
}

BOOL GetScrollInfo(HWND hwnd, int bar, LPSCROLLINFO si) {
    auto w = Find(hwnd);
    if (!w || !si) return FALSE;
    BarState* b = BarOf(*w, bar);
    if (!b) return FALSE;
    const SCROLLINFO& i = b->info;
    if (si->fMask & SIF_RANGE) si->nMin = i.nMin, si->nMax = i.nMax;
    if (si->fMask & SIF_PAGE) si->nPage = i.nPage;
    if (si->fMask & SIF_POS) si->nPos = i.nPos;
    if (si->fMask & SIF_TRACKPOS)
        si->nTrackPos = w->tracking[bar == SB_HORZ ? SB_HORZ : SB_VERT] ? i.nTrackPos : i.nPos;
    return TRUE;
}

int SetScrollPos(HWND hwnd, int bar, int pos, BOOL redraw) {
    auto w = Find(hwnd);
    if (!w) return 0;
    BarState* b = BarOf(*w, bar);
    if (!b) return 0;
    // Returns the position before the change; the new one is clamped by SetScrollInfo.
    int old = b->info.nPos;
    SCROLLINFO si{sizeof si, SIF_POS, 0, 0, 0, pos, 0};
    SetScrollInfo(hwnd, bar, &si, redraw);
    return old;
}

int GetScrollPos(HWND hwnd, int bar) {
    SCROLLINFO si{sizeof si, SIF_POS, 0, 0, 0, 0, 0};
    return GetScrollInfo(hwnd, bar, &si) ? si.nPos : 0;
}

BOOL SetScrollRange(HWND hwnd, int bar, int min, int max, BOOL redraw) {
    SCROLLINFO si{sizeof si, SIF_RANGE, min, max, 0, 0, 0};
    SetScrollInfo(hwnd, bar, &si, redraw);
    // SetScrollInfo may destroy the window, so its survival is the result.
    return IsWindow(hwnd);
}

BOOL GetScrollRange(HWND hwnd, int bar, LPINT min, LPINT max) {
    SCROLLINFO si{sizeof si, SIF_RANGE, 0, 0, 0, 0, 0};
    if (!GetScrollInfo(hwnd, bar, &si)) return FALSE;
    if (min) *min = si.nMin;
    if (max) *max = si.nMax;
    return TRUE;
}

BOOL ShowScrollBar(HWND hwnd, int bar, BOOL show) {
    auto w = Find(hwnd);
    if (!w) return FALSE;
    // SB_CTL shows or hides the bar control window itself. Other values, such as SB_BOTH, switch
    // both standard bars.
    if (bar == SB_CTL) return ShowWindow(hwnd, show ? SW_SHOW : SW_HIDE), TRUE;
    DWORD bits = bar == SB_VERT ? WS_VSCROLL : bar == SB_HORZ ? WS_HSCROLL : (WS_VSCROLL | WS_HSCROLL);
    DWORD style = show ? (w->style | bits) : (w->style & ~bits);
    // An unchanged style skips the relayout and the WM_SIZE it could send.
    if (style == w->style) return TRUE;
    w->style = style;
    Relayout(w);
    return TRUE;
}

BOOL EnableScrollBar(HWND hwnd, UINT bar, UINT arrows) {
    auto w = Find(hwnd);
    if (!w) return FALSE;
    if (bar == SB_BOTH) {
        EnableScrollBar(hwnd, SB_VERT, arrows);
        // For SB_BOTH, only the horizontal bar's result is returned.
        return EnableScrollBar(hwnd, SB_HORZ, arrows);
    }
    BarState* b = BarOf(*w, static_cast<int>(bar));
    if (!b) return FALSE;
    // A bar control disabled in both directions is a disabled window.
    if (bar == SB_CTL) EnableWindow(hwnd, arrows != ESB_DISABLE_BOTH);
    // Setting the state a bar already has returns FALSE and does not update the host.
    if (b->disabled == arrows) return FALSE;
    b->disabled = arrows;
    Sync(hwnd);
    return TRUE;
}
