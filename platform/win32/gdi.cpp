// GDI: device contexts and their state, GDI objects, drawing and text output.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <optional>

#include "platform/win32/wnd_internal.h"
#include "win32/dialog.h"
#include "win32/wstring.h"

namespace win32bk {

// Every GDI handle in this file is a pointer to one of these objects, so the type tag is the only
// way DCOf, RegionOf and BitmapSurface tell a valid kind of handle from another. Objects marked
// stock are shared for the whole process, and DeleteObject leaves them alive.
struct GdiObj {
    DWORD type;
    bool stock = false;
    explicit GdiObj(DWORD t) : type(t) {}
    virtual ~GdiObj() = default;
};
struct PenObj : GdiObj {
    int style, width;
    COLORREF color;
    PenObj(int s, int w, COLORREF c) : GdiObj(OBJ_PEN), style(s), width(w), color(c) {}
};
// A null brush paints nothing: each fill path checks null before using color.
struct BrushObj : GdiObj {
    bool null;
    COLORREF color;
    BrushObj(bool n, COLORREF c) : GdiObj(OBJ_BRUSH), null(n), color(c) {}
};
struct FontObj : GdiObj {
    LOGFONTW lf;
    std::shared_ptr<FontFace> face;
    explicit FontObj(const LOGFONTW& l) : GdiObj(OBJ_FONT), lf(l) {}
    // Realizes the face through the backend on first use and caches it in the shared pointer.
    // Without a backend it returns null, which makes text calls fail.
    FontFace* Face() {
        if (!face && GetBackend()) face = GetBackend()->Realize(lf);
        return face.get();
    }
};
// w and h keep the requested size for GetObjectW and for a memory DC's clip. The surface is at
// least 1x1, so a zero or negative request still gets one. No surface is made when there is no
// backend.
struct BitmapObj : GdiObj {
    std::unique_ptr<Surface> surface;
    int w, h;
    BitmapObj(int cx, int cy) : GdiObj(OBJ_BITMAP), w(cx), h(cy) {
        if (GetBackend()) surface = GetBackend()->CreateSurface(std::max(cx, 1), std::max(cy, 1));
    }
};
struct RgnObj : GdiObj {
    Region region;
    RgnObj() : GdiObj(OBJ_REGION) {}
};

// Everything SaveDC copies and RestoreDC brings back. The pen, brush and font pointers are
// borrowed, not owned, so deleting an object leaves these pointers dangling. org is added to
// logical coordinates to get device coordinates, and extra is added to every character advance.
struct DCState {
    PenObj* pen;
    BrushObj* brush;
    FontObj* font;
    BitmapObj* bitmap;
    COLORREF text = 0, bk = RGB(255, 255, 255);
    int bkMode = OPAQUE;
    UINT align = 0;
    int rop2 = R2_COPYPEN;
    int extra = 0;
    POINT pos{0, 0};
    POINT org{0, 0};
    std::optional<Region> user; // device coordinates
};

// base is outside DCState, so RestoreDC rebuilds it itself for memory DCs. dirty collects the
// union of device rectangles drawn into; ReleaseDC presents it to the window.
struct DCObj : GdiObj {
    HWND hwnd = nullptr;
    bool paint = false;
    Region base; // device clip: update region, client area or bitmap
    DCState s;
    std::vector<DCState> saved;
    RECT dirty{0, 0, 0, 0};
    DCObj() : GdiObj(OBJ_DC) {}
};

namespace {
// When non-null, ExtTextOutW appends one record per call to this vector. The vector is borrowed
// and must outlive the tracing.
std::vector<TextOutRecord>* g_trace = nullptr;

// Obj does not check the handle; only DCOf, RegionOf and BitmapSurface check the type tag.
GdiObj* Obj(HGDIOBJ h) {
    return reinterpret_cast<GdiObj*>(h);
}
DCObj* DCOf(HDC dc) {
    auto* o = reinterpret_cast<GdiObj*>(dc);
    return o && (o->type == OBJ_DC || o->type == OBJ_MEMDC) ? static_cast<DCObj*>(o) : nullptr;
}

// Indexed by system colour index; GetSysColor and GetSysColorBrush both take their bounds from
// this table's size.
const COLORREF kSysColors[] = {
    RGB(200, 200, 200), RGB(0, 0, 0),       RGB(153, 180, 209), RGB(191, 205, 219), RGB(240, 240, 240),
    RGB(255, 255, 255), RGB(100, 100, 100), RGB(0, 0, 0),       RGB(0, 0, 0),       RGB(0, 0, 0),
    RGB(180, 180, 180), RGB(244, 247, 252), RGB(171, 171, 171), RGB(0, 120, 215),   RGB(255, 255, 255),
    RGB(240, 240, 240), RGB(160, 160, 160), RGB(109, 109, 109), RGB(0, 0, 0),       RGB(67, 78, 84),
    RGB(255, 255, 255), RGB(105, 105, 105), RGB(227, 227, 227), RGB(0, 0, 0),       RGB(255, 255, 225),
};

// The face name is copied without an explicit terminator; the zeroed LOGFONTW supplies it, as long
// as the name is shorter than the array.
LOGFONTW DefaultLogFont() {
    LOGFONTW lf{};
    lf.lfHeight = -12;
    lf.lfWeight = FW_NORMAL;
    lf.lfCharSet = SHIFTJIS_CHARSET;
    lf.lfPitchAndFamily = VARIABLE_PITCH | FF_SWISS;
    std::u16string face = u"ＭＳ Ｐゴシック";
    std::copy(face.begin(), face.end(), lf.lfFaceName);
    return lf;
}

// Built once under call_once so concurrent first callers see one set of objects. Slots not filled
// here stay null, so a stock index with no entry returns null just like an out-of-range one. All
// font slots share one LOGFONTW but are distinct objects.
GdiObj* Stock(int index) {
    static GdiObj* objs[20] = {};
    static std::once_flag once;
    std::call_once(once, [] {
        auto mk = [](GdiObj* o) {
            o->stock = true;
            return o;
        };
        objs[WHITE_BRUSH] = mk(new BrushObj(false, RGB(255, 255, 255)));
        objs[LTGRAY_BRUSH] = mk(new BrushObj(false, RGB(192, 192, 192)));
        objs[GRAY_BRUSH] = mk(new BrushObj(false, RGB(128, 128, 128)));
        objs[DKGRAY_BRUSH] = mk(new BrushObj(false, RGB(64, 64, 64)));
        objs[BLACK_BRUSH] = mk(new BrushObj(false, RGB(0, 0, 0)));
        objs[NULL_BRUSH] = mk(new BrushObj(true, 0));
        objs[WHITE_PEN] = mk(new PenObj(PS_SOLID, 1, RGB(255, 255, 255)));
        objs[BLACK_PEN] = mk(new PenObj(PS_SOLID, 1, RGB(0, 0, 0)));
        objs[NULL_PEN] = mk(new PenObj(PS_NULL, 1, 0));
        LOGFONTW lf = DefaultLogFont();
        for (int i : {OEM_FIXED_FONT, ANSI_FIXED_FONT, ANSI_VAR_FONT, SYSTEM_FONT, DEVICE_DEFAULT_FONT,
                      SYSTEM_FIXED_FONT, DEFAULT_GUI_FONT})
            objs[i] = mk(new FontObj(lf));
        // Slot 19 holds the 1x1 bitmap that DefaultBitmap hands to each new memory DC.
        objs[19] = mk(new BitmapObj(1, 1));
    });
    if (index < 0 || index >= 20) return nullptr;
    return objs[index];
}
BitmapObj* DefaultBitmap() {
    return static_cast<BitmapObj*>(Stock(19));
}

// Every new DC starts with a black pen, white brush and system font. The bitmap is set only for
// memory DCs.
void InitState(DCState& s) {
    s.pen = static_cast<PenObj*>(Stock(BLACK_PEN));
    s.brush = static_cast<BrushObj*>(Stock(WHITE_BRUSH));
    s.font = static_cast<FontObj*>(Stock(SYSTEM_FONT));
    s.bitmap = nullptr;
}

// A memory DC draws into its selected bitmap. A window DC draws into the window's buffer, so a DC
// whose window is unknown has no surface and drawing does nothing.
Surface* SurfaceOf(DCObj* dc) {
    if (dc->type == OBJ_MEMDC) return dc->s.bitmap ? dc->s.bitmap->surface.get() : nullptr;
    return dc->hwnd ? BufferOf(dc->hwnd) : nullptr;
}

// The device clip: the base region narrowed by the user's clip. Without a
// user clip it is the base itself, not a copy; with one it is made in
// scratch.
const Region& ClipOf(DCObj* dc, Region& scratch) {
    if (!dc->s.user) return dc->base;
    scratch = dc->base;
    scratch.Intersect(*dc->s.user);
    return scratch;
}
Region ClipOf(DCObj* dc) {
    Region scratch;
    return ClipOf(dc, scratch);
}

// Unioning with the initial empty {0,0,0,0} leaves just r, so the first touch sets dirty exactly.
void Touch(DCObj* dc, const RECT& r) {
    UnionRect(&dc->dirty, &dc->dirty, &r);
}

RECT ToDevice(DCObj* dc, RECT r) {
    OffsetRect(&r, dc->s.org.x, dc->s.org.y);
    return r;
}

// Every fill in this file funnels through here, so clipping and dirty tracking happen in one
// place. r must already be in device coordinates; an empty r skips both drawing and Touch.
void FillDevice(DCObj* dc, const RECT& r, COLORREF c) {
    Surface* s = SurfaceOf(dc);
    if (!s || IsRectEmpty(&r)) return;
    Region scratch;
    GetBackend()->Fill(s, ClipOf(dc, scratch), r, c);
    Touch(dc, r);
}

// Used for both GetDC and GetWindowDC, so both clip to the client rectangle.
HDC MakeWindowDC(HWND hwnd) {
    auto w = Find(hwnd);
    if (!w) return nullptr;
    auto* dc = new DCObj;
    dc->hwnd = hwnd;
    InitState(dc->s);
    dc->base = Region(ClientRectOf(*w));
    return reinterpret_cast<HDC>(dc);
}

// The code points of a text into cps, with the index of each one's first
// unit into unitIndex (when given); both are cleared first.
void CodePoints(LPCWSTR text, UINT count, std::u32string& cps, std::vector<int>* unitIndex) {
    // Unpaired surrogates pass through unchanged as single code points. For example, the pair D83D
    // DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, and unitIndex records only the first
    // unit's index.
    cps.clear();
    if (unitIndex) unitIndex->clear();
    for (UINT i = 0; i < count && text; ++i) {
        char32_t c = text[i];
        if (unitIndex) unitIndex->push_back(static_cast<int>(i));
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < count && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        }
        cps.push_back(c);
    }
}
} // namespace

Region* RegionOf(HRGN rgn) {
    auto* o = reinterpret_cast<GdiObj*>(rgn);
    return o && o->type == OBJ_REGION ? &static_cast<RgnObj*>(o)->region : nullptr;
}

Surface* BitmapSurface(HBITMAP bmp) {
    auto* o = reinterpret_cast<GdiObj*>(bmp);
    return o && o->type == OBJ_BITMAP ? static_cast<BitmapObj*>(o)->surface.get() : nullptr;
}

HBRUSH StockBrush(int index) {
    return reinterpret_cast<HBRUSH>(Stock(index));
}

// Pass null to stop tracing.
void SetTextOutTrace(std::vector<TextOutRecord>* trace) {
    g_trace = trace;
}

} // namespace win32bk

using namespace win32bk;

// --- Device contexts ------------------------------------------------------------

HDC GetDC(HWND hwnd) {
    return MakeWindowDC(hwnd);
}
HDC GetWindowDC(HWND hwnd) {
    return MakeWindowDC(hwnd);
}

int ReleaseDC(HWND, HDC hdc) {
    DCObj* dc = DCOf(hdc);
    // A BeginPaint DC is refused here because EndPaint presents and frees it; releasing it twice
    // would double-delete.
    if (!dc || dc->paint) return 0;
    if (dc->hwnd && IsWindow(dc->hwnd)) Present(dc->hwnd, dc->dirty);
    delete dc;
    return 1;
}

// The paint DC clips to the update region cut to the client area. The window's update region and
// erase flag are cleared before WM_ERASEBKGND is sent, so invalidations made during painting are
// kept for the next paint.
HDC BeginPaint(HWND hwnd, LPPAINTSTRUCT ps) {
    auto w = Find(hwnd);
    if (!w || !ps) return nullptr;
    *ps = PAINTSTRUCT{};
    auto* dc = new DCObj;
    dc->hwnd = hwnd;
    dc->paint = true;
    InitState(dc->s);
    Region upd = w->update;
    upd.Intersect(ClientRectOf(*w));
    dc->base = upd;
    bool erase = w->erase;
    w->update.Clear();
    w->erase = false;
    ps->hdc = reinterpret_cast<HDC>(dc);
    ps->rcPaint = upd.Bounds();
    // fErase stays TRUE unless an erase was pending and the WM_ERASEBKGND handler returned
    // nonzero.
    ps->fErase = TRUE;
    if (erase)
        ps->fErase = SendMessageW(hwnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(ps->hdc), 0) ? FALSE : TRUE;
    return ps->hdc;
}

BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* ps) {
    if (!ps) return FALSE;
    DCObj* dc = DCOf(ps->hdc);
    if (!dc) return FALSE;
    // Only the update region changed: present its rectangles rather than
    // their bounds (a band and a ruler cell are not the half window between).
    if (IsWindow(hwnd)) {
        const std::vector<RECT>& parts = dc->base.Rects();
        // For example, 3 update rectangles are presented one by one; 20 fall back to the single
        // rcPaint bounds.
        if (parts.size() <= 16)
            for (const RECT& r : parts) Present(hwnd, r);
        else
            Present(hwnd, ps->rcPaint);
    }
    delete dc;
    return TRUE;
}

// The DC starts on the shared 1x1 default bitmap with a matching 1x1 clip, until SelectObject puts
// a real bitmap in.
HDC CreateCompatibleDC(HDC) {
    auto* dc = new DCObj;
    dc->type = OBJ_MEMDC;
    InitState(dc->s);
    dc->s.bitmap = DefaultBitmap();
    dc->base = Region(RECT{0, 0, 1, 1});
    return reinterpret_cast<HDC>(dc);
}

BOOL DeleteDC(HDC hdc) {
    DCObj* dc = DCOf(hdc);
    if (!dc) return FALSE;
    delete dc;
    return TRUE;
}

HWND WindowFromDC(HDC hdc) {
    DCObj* dc = DCOf(hdc);
    return dc ? dc->hwnd : nullptr;
}

// Returns the new stack depth, which is the positive level RestoreDC takes to return to this
// state.
int SaveDC(HDC hdc) {
    DCObj* dc = DCOf(hdc);
    if (!dc) return 0;
    dc->saved.push_back(dc->s);
    return static_cast<int>(dc->saved.size());
}

// A negative level counts back from the top and a positive one is 1-based. With 3 saved states, -1
// gives n=2 and 2 gives n=1. The chosen state and all above it are dropped, so restoring with
// level 2 leaves one state saved.
BOOL RestoreDC(HDC hdc, int level) {
    DCObj* dc = DCOf(hdc);
    if (!dc || dc->saved.empty()) return FALSE;
    size_t n = level < 0 ? dc->saved.size() + level : static_cast<size_t>(level - 1);
    if (n >= dc->saved.size()) return FALSE;
    dc->s = dc->saved[n];
    dc->saved.resize(n);
    // base is not part of DCState, so a memory DC's clip is rebuilt from the restored bitmap's
    // size. A window DC keeps its current base.
    if (dc->type == OBJ_MEMDC && dc->s.bitmap)
        dc->base = Region(RECT{0, 0, dc->s.bitmap->w, dc->s.bitmap->h});
    return TRUE;
}

int GetDeviceCaps(HDC, int index) {
    switch (index) {
    case LOGPIXELSX:
    case LOGPIXELSY: return 96;
    case HORZRES: return GetSystemMetrics(SM_CXSCREEN);
    case VERTRES: return GetSystemMetrics(SM_CYSCREEN);
    case BITSPIXEL: return 32;
    }
    return 0;
}

// --- Objects ----------------------------------------------------------------------------

HGDIOBJ SelectObject(HDC hdc, HGDIOBJ h) {
    // Pen, brush and font are swapped in and the previous one is returned for reselection. A
    // bitmap is refused on window DCs, and on memory DCs it also resets the device clip to the
    // bitmap's size.
    DCObj* dc = DCOf(hdc);
    GdiObj* o = Obj(h);
    if (!dc || !o) return nullptr;
    switch (o->type) {
    case OBJ_PEN: {
        auto* old = dc->s.pen;
        dc->s.pen = static_cast<PenObj*>(o);
        return reinterpret_cast<HGDIOBJ>(old);
    }
    case OBJ_BRUSH: {
        auto* old = dc->s.brush;
        dc->s.brush = static_cast<BrushObj*>(o);
        return reinterpret_cast<HGDIOBJ>(old);
    }
    case OBJ_FONT: {
        auto* old = dc->s.font;
        dc->s.font = static_cast<FontObj*>(o);
        return reinterpret_cast<HGDIOBJ>(old);
    }
    case OBJ_BITMAP: {
        if (dc->type != OBJ_MEMDC) return nullptr;
        auto* old = dc->s.bitmap;
        auto* b = static_cast<BitmapObj*>(o);
        dc->s.bitmap = b;
        dc->base = Region(RECT{0, 0, b->w, b->h});
        return reinterpret_cast<HGDIOBJ>(old);
    }
    // A region is applied as the clip, not stored as an object, and the return is a region kind
    // rather than a previous handle.
    case OBJ_REGION:
        SelectClipRgn(hdc, reinterpret_cast<HRGN>(h));
        return reinterpret_cast<HGDIOBJ>(SIMPLEREGION);
    }
    return nullptr;
}

BOOL DeleteObject(HGDIOBJ h) {
    GdiObj* o = Obj(h);
    // Stock objects and DCs report success without being freed; only a null handle gives FALSE.
    if (!o || o->stock || o->type == OBJ_DC || o->type == OBJ_MEMDC) return o ? TRUE : FALSE;
    delete o;
    return TRUE;
}

HGDIOBJ GetStockObject(int index) {
    return reinterpret_cast<HGDIOBJ>(Stock(index));
}

HGDIOBJ GetCurrentObject(HDC hdc, UINT type) {
    DCObj* dc = DCOf(hdc);
    if (!dc) return nullptr;
    switch (type) {
    case OBJ_PEN: return reinterpret_cast<HGDIOBJ>(dc->s.pen);
    case OBJ_BRUSH: return reinterpret_cast<HGDIOBJ>(dc->s.brush);
    case OBJ_FONT: return reinterpret_cast<HGDIOBJ>(dc->s.font);
    case OBJ_BITMAP: return reinterpret_cast<HGDIOBJ>(dc->s.bitmap);
    }
    return nullptr;
}

DWORD GetObjectType(HGDIOBJ h) {
    GdiObj* o = Obj(h);
    return o ? o->type : 0;
}

// Returns the structure size even when out is null or too small, so callers can ask for the size
// first. Objects of other types give 0.
int GetObjectW(HGDIOBJ h, int size, LPVOID out) {
    GdiObj* o = Obj(h);
    if (!o) return 0;
    switch (o->type) {
    case OBJ_FONT:
        if (out && size >= static_cast<int>(sizeof(LOGFONTW)))
            std::memcpy(out, &static_cast<FontObj*>(o)->lf, sizeof(LOGFONTW));
        return sizeof(LOGFONTW);
    case OBJ_PEN: {
        auto* p = static_cast<PenObj*>(o);
        LOGPEN lp{static_cast<UINT>(p->style), {p->width, 0}, p->color};
        if (out && size >= static_cast<int>(sizeof lp)) std::memcpy(out, &lp, sizeof lp);
        return sizeof lp;
    }
    case OBJ_BRUSH: {
        auto* b = static_cast<BrushObj*>(o);
        LOGBRUSH lb{static_cast<UINT>(b->null ? BS_NULL : BS_SOLID), b->color, 0};
        if (out && size >= static_cast<int>(sizeof lb)) std::memcpy(out, &lb, sizeof lb);
        return sizeof lb;
    }
    case OBJ_BITMAP: {
        auto* b = static_cast<BitmapObj*>(o);
        // Reported as 32 bits a pixel in one plane, so a row takes w * 4 bytes.
        BITMAP bm{0, b->w, b->h, b->w * 4, 1, 32, nullptr};
        if (out && size >= static_cast<int>(sizeof bm)) std::memcpy(out, &bm, sizeof bm);
        return sizeof bm;
    }
    }
    return 0;
}

HPEN CreatePen(int style, int width, COLORREF color) {
    // Widths below 1, including 0, become 1.
    return reinterpret_cast<HPEN>(new PenObj(style, std::max(width, 1), color));
}
HBRUSH CreateSolidBrush(COLORREF color) {
    return reinterpret_cast<HBRUSH>(new BrushObj(false, color));
}

COLORREF GetSysColor(int index) {
    if (index < 0 || index >= static_cast<int>(std::size(kSysColors))) return 0;
    return kSysColors[index];
}

// Each brush is created once and marked stock, so DeleteObject on a returned brush leaves it in
// place.
HBRUSH GetSysColorBrush(int index) {
    static BrushObj* brushes[std::size(kSysColors)] = {};
    static std::once_flag once;
    std::call_once(once, [] {
        for (size_t i = 0; i < std::size(kSysColors); ++i) {
            brushes[i] = new BrushObj(false, kSysColors[i]);
            brushes[i]->stock = true;
        }
    });
    if (index < 0 || index >= static_cast<int>(std::size(kSysColors))) return nullptr;
    return reinterpret_cast<HBRUSH>(brushes[index]);
}

HBITMAP CreateCompatibleBitmap(HDC, int w, int h) {
    return reinterpret_cast<HBITMAP>(new BitmapObj(w, h));
}

// The planes argument is ignored. Data is read only for 1- or 32-bit formats and only when a
// surface exists; otherwise the bitmap keeps whatever the backend gave the new surface.
HBITMAP CreateBitmap(int w, int h, UINT, UINT bits, const void* data) {
    auto* b = new BitmapObj(w, h);
    if (data && bits == 1 && b->surface) {
        // Monochrome rows padded to 16 bits; a set bit is white.
        const auto* p = static_cast<const BYTE*>(data);
        // For example, w=20 gives ((20+15)/16)*2 = 4 bytes a row. The bits are read most
        // significant first, so x=0 is bit 7 of the row's first byte.
        int stride = ((w + 15) / 16) * 2;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                bool set = (p[y * stride + x / 8] >> (7 - x % 8)) & 1;
                GetBackend()->SetPixelColor(b->surface.get(), x, y, set ? RGB(255, 255, 255) : 0);
            }
    } else if (data && bits == 32 && b->surface) {
        // A DWORD a pixel, 0x00RRGGBB, the rows top to bottom.
        const auto* p = static_cast<const BYTE*>(data);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // In memory each DWORD's bytes run blue, green, red, so q[2] is red and q[0] is
                // blue.
                const BYTE* q =
                    p + (static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)) * 4;
                GetBackend()->SetPixelColor(b->surface.get(), x, y, RGB(q[2], q[1], q[0]));
            }
    }
    return reinterpret_cast<HBITMAP>(b);
}

HFONT CreateFontIndirectW(const LOGFONTW* lf) {
    return lf ? reinterpret_cast<HFONT>(new FontObj(*lf)) : nullptr;
}

HFONT CreateFontW(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                  DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision,
                  DWORD quality, DWORD pitchAndFamily, LPCWSTR face) {
    LOGFONTW lf{height,
                width,
                escapement,
                orientation,
                weight,
                static_cast<BYTE>(italic),
                static_cast<BYTE>(underline),
                static_cast<BYTE>(strikeOut),
                static_cast<BYTE>(charSet),
                static_cast<BYTE>(outPrecision),
                static_cast<BYTE>(clipPrecision),
                static_cast<BYTE>(quality),
                static_cast<BYTE>(pitchAndFamily),
                {}};
    // Copies at most LF_FACESIZE-1 units, leaving room for the terminator.
    if (face) wcsncpy_s(lf.lfFaceName, LF_FACESIZE, face, LF_FACESIZE - 1);
    return CreateFontIndirectW(&lf);
}

// --- Attributes --------------------------------------------------------------------------

#define DC_ATTR(getter, setter, field, type)                                                                 \
    type setter(HDC hdc, type v) {                                                                           \
        DCObj* dc = DCOf(hdc);                                                                               \
        if (!dc) return 0;                                                                                   \
        type old = dc->s.field;                                                                              \
        dc->s.field = v;                                                                                     \
        return old;                                                                                          \
    }                                                                                                        \
    type getter(HDC hdc) {                                                                                   \
        DCObj* dc = DCOf(hdc);                                                                               \
        return dc ? dc->s.field : 0;                                                                         \
    }
// Each setter returns the previous value and each getter the current one. An unrecognized handle
// gives 0 in both cases, which is indistinguishable from a stored 0.
DC_ATTR(GetTextColor, SetTextColor, text, COLORREF)
DC_ATTR(GetBkColor, SetBkColor, bk, COLORREF)
DC_ATTR(GetBkMode, SetBkMode, bkMode, int)
DC_ATTR(GetTextAlign, SetTextAlign, align, UINT)
#undef DC_ATTR

int SetROP2(HDC hdc, int rop) {
    DCObj* dc = DCOf(hdc);
    if (!dc) return 0;
    int old = dc->s.rop2;
    dc->s.rop2 = rop;
    return old;
}

// The extra pixels are added after every code point in both ExtTextOutW and GetTextExtentPoint32W,
// so measuring and drawing agree.
int SetTextCharacterExtra(HDC hdc, int extra) {
    DCObj* dc = DCOf(hdc);
    if (!dc) return 0;
    int old = dc->s.extra;
    dc->s.extra = extra;
    return old;
}

// The origin is added to logical coordinates to give device coordinates: with origin (10,5), the
// point (0,0) is drawn at device (10,5).
BOOL SetViewportOrgEx(HDC hdc, int x, int y, LPPOINT old) {
    DCObj* dc = DCOf(hdc);
    if (!dc) return FALSE;
    if (old) *old = dc->s.org;
    dc->s.org = POINT{x, y};
    return TRUE;
}
BOOL GetViewportOrgEx(HDC hdc, LPPOINT pt) {
    DCObj* dc = DCOf(hdc);
    if (!dc) return FALSE;
    *pt = dc->s.org;
    return TRUE;
}
// Goes through SetViewportOrgEx, so old receives the origin from before the offset.
BOOL OffsetViewportOrgEx(HDC hdc, int x, int y, LPPOINT old) {
    DCObj* dc = DCOf(hdc);
    if (!dc) return FALSE;
    return SetViewportOrgEx(hdc, dc->s.org.x + x, dc->s.org.y + y, old);
}

// --- Drawing -------------------------------------------------------------------------------

BOOL MoveToEx(HDC hdc, int x, int y, LPPOINT old) {
    DCObj* dc = DCOf(hdc);
    if (!dc) return FALSE;
    if (old) *old = dc->s.pos;
    dc->s.pos = POINT{x, y};
    return TRUE;
}

// Nothing is drawn with fewer than two points or with a null pen, and dirty is not touched either.
static void StrokeSegments(DCObj* dc, const POINT* pts, int n) {
    Surface* s = SurfaceOf(dc);
    PenObj* pen = dc->s.pen;
    if (!s || n < 2 || pen->style == PS_NULL) return;
    // Kept from call to call: a stroke is mostly two points.
    thread_local std::vector<POINT> dev;
    dev.assign(pts, pts + n);
    // Converted into the thread's copy so the caller's points stay in logical coordinates.
    for (auto& p : dev) p.x += dc->s.org.x, p.y += dc->s.org.y;
    Region scratch;
    GetBackend()->Line(s, ClipOf(dc, scratch), dev.data(), n, pen->width, pen->style, pen->color);
    RECT b{dev[0].x, dev[0].y, dev[0].x + 1, dev[0].y + 1};
    for (auto& p : dev) {
        // Each point is padded by the pen width on every side. For example, (10,10) with width 2
        // gives {8,8,13,13}, and the union over all points becomes the dirty rectangle.
        RECT r{p.x - pen->width, p.y - pen->width, p.x + pen->width + 1, p.y + pen->width + 1};
        UnionRect(&b, &b, &r);
    }
    Touch(dc, b);
}

// The current position moves to (x,y) even when nothing could be drawn.
BOOL LineTo(HDC hdc, int x, int y) {
    DCObj* dc = DCOf(hdc);
    if (!dc) return FALSE;
    POINT pts[2] = {dc->s.pos, {x, y}};
    StrokeSegments(dc, pts, 2);
    dc->s.pos = POINT{x, y};
    return TRUE;
}

BOOL Polyline(HDC hdc, const POINT* pts, int count) {
    DCObj* dc = DCOf(hdc);
    if (!dc) return FALSE;
    StrokeSegments(dc, pts, count);
    return TRUE;
}

// The brush fills the whole rectangle first; the pen then overpaints four bands of its width just
// inside the edges. For example, {0,0,10,10} with width 1 gets a top band {0,0,10,1} and a right
// band {9,0,10,10}.
BOOL Rectangle(HDC hdc, int left, int top, int right, int bottom) {
    DCObj* dc = DCOf(hdc);
    if (!dc) return FALSE;
    RECT r = ToDevice(dc, RECT{left, top, right, bottom});
    if (!dc->s.brush->null) FillDevice(dc, r, dc->s.brush->color);
    PenObj* pen = dc->s.pen;
    if (pen->style != PS_NULL) {
        int w = pen->width;
        COLORREF c = pen->color;
        FillDevice(dc, RECT{r.left, r.top, r.right, r.top + w}, c);
        FillDevice(dc, RECT{r.left, r.bottom - w, r.right, r.bottom}, c);
        FillDevice(dc, RECT{r.left, r.top, r.left + w, r.bottom}, c);
        FillDevice(dc, RECT{r.right - w, r.top, r.right, r.bottom}, c);
    }
    return TRUE;
}

// The ellipse inscribed in the rectangle, row by row: the pen's ring, then
// the brush inside it. Each row spans the pixels whose centres lie inside.
static void EllipseRows(DCObj* dc, const RECT& r, COLORREF c) {
    // For example, with r={0,0,10,10}: a=b=5 and the centre is (5,5). Row 0 gives dy=-0.9 and
    // half=5*sqrt(0.19)≈2.18, so the span runs from lround(2.82)=3 to lround(7.18)=7.
    const double a = (r.right - r.left) / 2.0, b = (r.bottom - r.top) / 2.0;
    if (a <= 0 || b <= 0) return;
    const double cx = r.left + a, cy = r.top + b;
    for (int y = r.top; y < r.bottom; ++y) {
        const double dy = (y + 0.5 - cy) / b;
        if (dy * dy > 1.0) continue;
        const double half = a * std::sqrt(1.0 - dy * dy);
        const int left = int(std::lround(cx - half)), right = int(std::lround(cx + half));
        if (right > left) FillDevice(dc, RECT{left, y, right, y + 1}, c);
    }
}

BOOL Ellipse(HDC hdc, int left, int top, int right, int bottom) {
    DCObj* dc = DCOf(hdc);
    if (!dc) return FALSE;
    RECT r = ToDevice(dc, RECT{left, top, right, bottom});
    PenObj* pen = dc->s.pen;
    // The pen ellipse is drawn solid, and the brush ellipse inset by the pen width is drawn over
    // it, which leaves a ring w pixels wide. A null pen gives w=0, so the brush fills the whole
    // ellipse.
    int w = pen->style == PS_NULL ? 0 : std::max(1, pen->width);
    if (w) EllipseRows(dc, r, pen->color);
    RECT inner{r.left + w, r.top + w, r.right - w, r.bottom - w};
    if (!dc->s.brush->null && !IsRectEmpty(&inner)) EllipseRows(dc, inner, dc->s.brush->color);
    return TRUE;
}

int FillRect(HDC hdc, const RECT* rect, HBRUSH hbr) {
    DCObj* dc = DCOf(hdc);
    if (!dc || !rect) return 0;
    // Values 1 to 31 are read as a system colour index plus one. For example, 6 becomes
    // GetSysColorBrush(5); an index past the table gives null and nothing is drawn.
    if (reinterpret_cast<uintptr_t>(hbr) <= 31 && hbr)
        hbr = GetSysColorBrush(static_cast<int>(reinterpret_cast<uintptr_t>(hbr)) - 1);
    auto* b = reinterpret_cast<BrushObj*>(hbr);
    if (!b || b->type != OBJ_BRUSH || b->null) return 1;
    FillDevice(dc, ToDevice(dc, *rect), b->color);
    return 1;
}

// Only the check box's box is asked for (DFC_BUTTON, DFCS_BUTTONCHECK or
// DFCS_BUTTON3STATE). Without the display's style: a sunken white box with
// a tick, a grey square for the third state.
BOOL DrawFrameControl(HDC hdc, LPRECT rect, UINT type, UINT state) {
    DCObj* dc = DCOf(hdc);
    // The low byte holds the button kind. Only the check box kinds pass this test: the plain check
    // box has kind 0, and the three-state bit is masked out.
    if (!dc || !rect || type != DFC_BUTTON || (state & 0x00FF & ~DFCS_BUTTON3STATE)) return FALSE;
    const RECT r = ToDevice(dc, *rect);
    // A backend that draws the check box itself wins; the drawing below is the fallback.
    if (Surface* s = SurfaceOf(dc); s && GetBackend()->CheckBox(s, ClipOf(dc), r, state)) {
        Touch(dc, r);
        return TRUE;
    }
    const bool inactive = (state & (DFCS_INACTIVE | DFCS_PUSHED)) != 0;
    FillDevice(dc, r, GetSysColor(inactive ? COLOR_BTNFACE : COLOR_WINDOW));
    RECT edge = *rect;
    // DrawEdge gets a logical copy because it applies the DC's origin itself.
    DrawEdge(hdc, &edge, EDGE_SUNKEN, BF_RECT);
    if (!(state & DFCS_CHECKED)) return TRUE;
    const COLORREF mark = GetSysColor(inactive ? COLOR_GRAYTEXT : COLOR_BTNTEXT);
    if (state & DFCS_BUTTON3STATE) {
        FillDevice(dc, RECT{r.left + 4, r.top + 4, r.right - 4, r.bottom - 4}, GetSysColor(COLOR_BTNSHADOW));
        return TRUE;
    }
    Surface* s = SurfaceOf(dc);
    if (!s) return TRUE;
    const int x = r.left, y = r.top, h = r.bottom - r.top;
    // Three one-pixel polylines, each a row lower, make the tick three pixels thick. For example,
    // with h=13 the first runs through (x+3,y+5), (x+5,y+7), (x+9,y+3).
    for (int d = 0; d < 3; ++d) {
        const POINT tick[3] = {
            {x + 3, y + h / 2 - 1 + d}, {x + 5, y + h / 2 + 1 + d}, {x + 9, y + h / 2 - 3 + d}};
        GetBackend()->Line(s, ClipOf(dc), tick, 3, 1, PS_SOLID, mark);
    }
    Touch(dc, r);
    return TRUE;
}

// Draws a one-pixel border from four one-pixel bands inside the rectangle; a null brush draws
// nothing and returns 0.
int FrameRect(HDC hdc, const RECT* rect, HBRUSH hbr) {
    DCObj* dc = DCOf(hdc);
    auto* b = reinterpret_cast<BrushObj*>(hbr);
    if (!dc || !rect || !b || b->null) return 0;
    RECT r = ToDevice(dc, *rect);
    FillDevice(dc, RECT{r.left, r.top, r.right, r.top + 1}, b->color);
    FillDevice(dc, RECT{r.left, r.bottom - 1, r.right, r.bottom}, b->color);
    FillDevice(dc, RECT{r.left, r.top, r.left + 1, r.bottom}, b->color);
    FillDevice(dc, RECT{r.right - 1, r.top, r.right, r.bottom}, b->color);
    return 1;
}

BOOL InvertRect(HDC hdc, const RECT* rect) {
    DCObj* dc = DCOf(hdc);
    Surface* s = dc ? SurfaceOf(dc) : nullptr;
    if (!s || !rect) return FALSE;
    RECT r = ToDevice(dc, *rect);
    GetBackend()->Invert(s, ClipOf(dc), r);
    Touch(dc, r);
    return TRUE;
}

// A negative width or height is normalized, so {x, y, x+w, y+h} is never left empty for that
// reason alone. Other raster operations fall through and still return TRUE.
BOOL PatBlt(HDC hdc, int x, int y, int w, int h, DWORD rop) {
    DCObj* dc = DCOf(hdc);
    if (!dc) return FALSE;
    RECT r = ToDevice(dc, RECT{x, y, x + w, y + h});
    if (r.right < r.left) std::swap(r.left, r.right);
    if (r.bottom < r.top) std::swap(r.top, r.bottom);
    switch (rop) {
    case PATCOPY:
        if (!dc->s.brush->null) FillDevice(dc, r, dc->s.brush->color);
        break;
    case BLACKNESS: FillDevice(dc, r, 0); break;
    case WHITENESS: FillDevice(dc, r, RGB(255, 255, 255)); break;
    case DSTINVERT:
    case PATINVERT: InvertRect(hdc, &r); break;
    }
    return TRUE;
}

BOOL BitBlt(HDC hdst, int x, int y, int w, int h, HDC hsrc, int sx, int sy, DWORD rop) {
    DCObj* dst = DCOf(hdst);
    if (!dst) return FALSE;
    // These operations use no source, so they go to PatBlt before the source DC is checked.
    if (rop == PATCOPY || rop == BLACKNESS || rop == WHITENESS || rop == DSTINVERT || rop == PATINVERT)
        return PatBlt(hdst, x, y, w, h, rop);
    DCObj* src = DCOf(hsrc);
    Surface* ds = SurfaceOf(dst);
    Surface* ss = src ? SurfaceOf(src) : nullptr;
    if (!ds || !ss) return FALSE;
    RECT r = ToDevice(dst, RECT{x, y, x + w, y + h});
    // The source position is offset by the source DC's own origin. w and h pass to the backend
    // unnormalized, while the dirty rectangle comes from the destination rectangle.
    GetBackend()->Blit(ds, ClipOf(dst), r.left, r.top, w, h, ss, sx + src->s.org.x, sy + src->s.org.y, rop);
    Touch(dst, r);
    return TRUE;
}

COLORREF GetPixel(HDC hdc, int x, int y) {
    DCObj* dc = DCOf(hdc);
    Surface* s = dc ? SurfaceOf(dc) : nullptr;
    if (!s) return CLR_INVALID;
    x += dc->s.org.x, y += dc->s.org.y;
    // Only the surface bounds are checked here; the clip region is not consulted.
    if (x < 0 || y < 0 || x >= s->Width() || y >= s->Height()) return CLR_INVALID;
    return GetBackend()->Pixel(s, x, y);
}

// Returns the requested colour, not the one read back from the surface.
COLORREF SetPixel(HDC hdc, int x, int y, COLORREF c) {
    DCObj* dc = DCOf(hdc);
    if (!dc) return CLR_INVALID;
    RECT r = ToDevice(dc, RECT{x, y, x + 1, y + 1});
    FillDevice(dc, r, c);
    return c;
}

// --- Text -----------------------------------------------------------------------------------

static FontFace* FaceOf(DCObj* dc) {
    return dc->s.font ? dc->s.font->Face() : nullptr;
}

BOOL ExtTextOutW(HDC hdc, int x, int y, UINT options, const RECT* rect, LPCWSTR text, UINT count,
                 const INT* dx) {
    DCObj* dc = DCOf(hdc);
    if (!dc) return FALSE;
    // The trace record is taken before the font and surface are checked, so calls that then fail
    // are still recorded. Text goes in raw UTF-16 with count units.
    if (g_trace) {
        TextOutRecord t{x,
                        y,
                        options,
                        rect != nullptr,
                        rect ? *rect : RECT{},
                        std::u16string(text ? text : u"", text ? count : 0),
                        {},
                        0,
                        0,
                        {},
                        0,
                        false};
        if (dx) t.dx.assign(dx, dx + count);
        t.textColor = dc->s.text;
        t.bkColor = dc->s.bk;
        if (dc->s.font) {
            t.face = dc->s.font->lf.lfFaceName;
            t.weight = dc->s.font->lf.lfWeight;
            t.underline = dc->s.font->lf.lfUnderline != 0;
        }
        g_trace->push_back(std::move(t));
    }
    FontFace* face = FaceOf(dc);
    Surface* s = SurfaceOf(dc);
    if (!face || !s) return FALSE;
    TEXTMETRICW tm;
    face->Metrics(&tm);
    // TA_BASELINE includes the TA_BOTTOM bit, so the baseline test must come first. The shift
    // moves y to the top of the text cell, which is where the backend and the fills below expect
    // it.
    if ((dc->s.align & TA_BASELINE) == TA_BASELINE)
        y -= tm.tmAscent;
    else if (dc->s.align & TA_BOTTOM)
        y -= tm.tmHeight;
    // The code points and their x positions, in buffers the thread keeps
    // from call to call.
    thread_local std::vector<int> unitIndex, xs;
    thread_local std::u32string cps;
    CodePoints(text, count, cps, &unitIndex);
    xs.resize(cps.size());
    int pen = x;
    for (size_t i = 0; i < cps.size(); ++i) {
        xs[i] = pen + dc->s.org.x;
        // dx is indexed by UTF-16 unit, so a code point from a surrogate pair advances by both
        // units' entries. Without dx, the font's advance plus the extra spacing is used.
        if (dx) {
            int u = unitIndex[i];
            pen += dx[u];
            if (cps[i] > 0xFFFF && static_cast<UINT>(u + 1) < count) pen += dx[u + 1];
        } else {
            pen += face->Advance(cps[i]) + dc->s.extra;
        }
    }
    RECT dr = rect ? ToDevice(dc, *rect) : RECT{0, 0, 0, 0};
    // ETO_OPAQUE fills the whole given rectangle. Otherwise an opaque background mode fills only
    // the text's cell, from x to the final pen position and one line high, cut to the rectangle
    // when clipping.
    if ((options & ETO_OPAQUE) && rect)
        FillDevice(dc, dr, dc->s.bk);
    else if (dc->s.bkMode == OPAQUE && !cps.empty()) {
        RECT cell = ToDevice(dc, RECT{x, y, pen, y + tm.tmHeight});
        if (options & ETO_CLIPPED && rect) IntersectRect(&cell, &cell, &dr);
        FillDevice(dc, cell, dc->s.bk);
    }
    // Empty text can still paint the opaque rectangle above, but draws and touches nothing else.
    if (cps.empty()) return TRUE;
    Region scratch;
    const Region* clip = &ClipOf(dc, scratch);
    if ((options & ETO_CLIPPED) && rect) {
        // When there is no user clip, ClipOf returns the DC's base itself; it is copied into
        // scratch first so that intersecting with the rectangle leaves base untouched.
        if (clip != &scratch) scratch = *clip;
        scratch.Intersect(dr);
        clip = &scratch;
    }
    GlyphRun run{cps.data(), xs.data(), cps.size(), y + dc->s.org.y};
    GetBackend()->Text(s, *clip, face, run, dc->s.text);
    const LOGFONTW& lf = dc->s.font->lf;
    if (lf.lfUnderline || lf.lfStrikeOut) {
        // For example, a 16-pixel line gives a 1-pixel stroke and a 32-pixel line a 2-pixel one.
        int thick = std::max(1, static_cast<int>(tm.tmHeight) / 16);
        int left = std::min(x, pen) + dc->s.org.x, right = std::max(x, pen) + dc->s.org.x;
        int top = y + dc->s.org.y;
        if (lf.lfUnderline)
            GetBackend()->Fill(s, *clip,
                               RECT{left, top + tm.tmAscent + 1, right, top + tm.tmAscent + 1 + thick},
                               dc->s.text);
        if (lf.lfStrikeOut) {
            // The strike line sits a third of the ascent above the baseline. For example, an
            // ascent of 12 puts it 8 pixels below the top.
            int mid = top + tm.tmAscent - tm.tmAscent / 3;
            GetBackend()->Fill(s, *clip, RECT{left, mid, right, mid + thick}, dc->s.text);
        }
    }
    // The dirty rectangle runs one line height past each end of the text's horizontal extent.
    RECT touched = ToDevice(
        dc, RECT{std::min(x, pen) - tm.tmHeight, y, std::max(x, pen) + tm.tmHeight, y + tm.tmHeight});
    Touch(dc, touched);
    return TRUE;
}

DWORD GetGlyphOutlineW(HDC hdc, UINT ch, UINT format, GLYPHMETRICS* gm, DWORD bytes, LPVOID buffer,
                       const MAT2*) {
    DCObj* dc = DCOf(hdc);
    FontFace* face = dc ? FaceOf(dc) : nullptr;
    // Only the 8-bit grey format is supplied, and the transformation matrix is ignored.
    if (!face || !gm || format != GGO_GRAY8_BITMAP) return GDI_ERROR;
    std::vector<uint8_t> alpha;
    int w = 0, h = 0, ox = 0, oy = 0, adv = 0;
    if (!GetBackend()->GlyphAlpha(face, ch, &alpha, &w, &h, &ox, &oy, &adv)) return GDI_ERROR;
    gm->gmBlackBoxX = static_cast<UINT>(std::max(w, 1));
    gm->gmBlackBoxY = static_cast<UINT>(std::max(h, 1));
    gm->gmptGlyphOrigin = POINT{ox, oy};
    gm->gmCellIncX = static_cast<short>(adv);
    gm->gmCellIncY = 0;
    // Rows are padded to a multiple of 4 bytes. For example, w=5 gives a pitch of 8, and 10 rows
    // need 80 bytes.
    DWORD pitch = (static_cast<DWORD>(w) + 3) & ~3u;
    DWORD size = pitch * static_cast<DWORD>(h);
    // A null buffer or zero byte count only reports the size needed.
    if (!buffer || bytes == 0) return size;
    if (bytes < size) return GDI_ERROR;
    auto* out = static_cast<uint8_t*>(buffer);
    std::memset(out, 0, size);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            out[y * pitch + x] = static_cast<uint8_t>((alpha[y * w + x] * 64 + 127) / 255);
    return size;
}

BOOL TextOutW(HDC hdc, int x, int y, LPCWSTR text, int count) {
    // A negative count draws nothing.
    return ExtTextOutW(hdc, x, y, 0, nullptr, text, static_cast<UINT>(std::max(count, 0)), nullptr);
}

BOOL GetTextExtentPoint32W(HDC hdc, LPCWSTR text, int count, LPSIZE size) {
    DCObj* dc = DCOf(hdc);
    FontFace* face = dc ? FaceOf(dc) : nullptr;
    if (!face || !size) return FALSE;
    TEXTMETRICW tm;
    face->Metrics(&tm);
    std::u32string cps;
    CodePoints(text, static_cast<UINT>(std::max(count, 0)), cps, nullptr);
    LONG w = 0;
    // Measures code points the same way ExtTextOutW advances when it has no dx, extra spacing
    // included, so the width matches what is drawn.
    for (char32_t c : cps) w += face->Advance(c) + dc->s.extra;
    size->cx = w;
    size->cy = tm.tmHeight;
    return TRUE;
}

BOOL GetCharWidth32W(HDC hdc, UINT first, UINT last, LPINT widths) {
    DCObj* dc = DCOf(hdc);
    FontFace* face = dc ? FaceOf(dc) : nullptr;
    if (!face || !widths || last < first) return FALSE;
    // widths must hold last-first+1 entries. The extra character spacing is not included here.
    for (UINT c = first; c <= last; ++c) widths[c - first] = face->Advance(c);
    return TRUE;
}

BOOL GetTextMetricsW(HDC hdc, LPTEXTMETRICW tm) {
    DCObj* dc = DCOf(hdc);
    FontFace* face = dc ? FaceOf(dc) : nullptr;
    if (!face || !tm) return FALSE;
    // The style fields are taken from the requested LOGFONTW, overriding what the realized face
    // reports.
    face->Metrics(tm);
    const LOGFONTW& lf = dc->s.font->lf;
    tm->tmCharSet = lf.lfCharSet;
    tm->tmItalic = lf.lfItalic;
    tm->tmUnderlined = lf.lfUnderline;
    tm->tmStruckOut = lf.lfStrikeOut;
    return TRUE;
}

int GetTextFaceW(HDC hdc, int count, LPWSTR face) {
    DCObj* dc = DCOf(hdc);
    if (!dc || !dc->s.font) return 0;
    const WCHAR* name = dc->s.font->lf.lfFaceName;
    // The return is the full name length plus terminator, even when face is null or the copy was
    // truncated. For example, a 10-unit name with count 4 copies 3 units and a terminator and
    // returns 11.
    int n = static_cast<int>(wcsnlen(name, LF_FACESIZE));
    if (face && count > 0) {
        int k = std::min(n, count - 1);
        std::copy_n(name, k, face);
        face[k] = 0;
    }
    return n + 1;
}

int DrawTextW(HDC hdc, LPCWSTR text, int count, LPRECT rect, UINT format) {
    DCObj* dc = DCOf(hdc);
    FontFace* face = dc ? FaceOf(dc) : nullptr;
    // A negative count means the text is terminated and is measured with wcslen.
    if (!face || !rect || !text) return 0;
    if (count < 0) count = static_cast<int>(wcslen(text));
    TEXTMETRICW tm;
    face->Metrics(&tm);
    // Lines split at LF (single-line format keeps one line).
    std::vector<std::pair<int, int>> lines;
    int start = 0;
    for (int i = 0; i <= count; ++i) {
        if (i == count || (!(format & DT_SINGLELINE) && text[i] == u'\n')) {
            int end = i;
            // A CR before the LF is dropped, and a trailing LF yields a final empty line. For
            // example, "ab\r\ncd" gives the lines (0,2) and (4,2).
            if (end > start && text[end - 1] == u'\r') --end;
            lines.emplace_back(start, end - start);
            start = i + 1;
        }
    }
    int height = static_cast<int>(lines.size()) * tm.tmHeight;
    int maxw = 0;
    for (auto& [s, n] : lines) {
        SIZE sz;
        GetTextExtentPoint32W(hdc, text + s, n, &sz);
        maxw = std::max<int>(maxw, sz.cx);
    }
    // DT_CALCRECT moves only right and bottom, using the widest line and the line count times the
    // line height, and draws nothing.
    if (format & DT_CALCRECT) {
        rect->right = rect->left + maxw;
        rect->bottom = rect->top + height;
        return height;
    }
    int y = rect->top;
    // Vertical centring and bottom alignment apply only to single-line text; multi-line text
    // starts at the top.
    if (format & DT_SINGLELINE) {
        if (format & DT_VCENTER)
            y = rect->top + (rect->bottom - rect->top - tm.tmHeight) / 2;
        else if (format & DT_BOTTOM)
            y = rect->bottom - tm.tmHeight;
    }
    for (auto& [s, n] : lines) {
        SIZE sz;
        GetTextExtentPoint32W(hdc, text + s, n, &sz);
        int x = rect->left;
        if (format & DT_CENTER)
            x = rect->left + (rect->right - rect->left - sz.cx) / 2;
        else if (format & DT_RIGHT)
            x = rect->right - sz.cx;
        // Each line is clipped to the rectangle unless DT_NOCLIP is given. No opaque fill is asked
        // for, so the DC's background mode decides the background.
        ExtTextOutW(hdc, x, y, (format & DT_NOCLIP) ? 0 : ETO_CLIPPED, rect, text + s, static_cast<UINT>(n),
                    nullptr);
        y += tm.tmHeight;
    }
    return height;
}

// The fixed names come first, then the backend's families. A given face name limits the list to a
// case-insensitive match and stops after the first one reported. A callback returning 0 also
// stops, and its last value is returned.
int EnumFontFamiliesExW(HDC hdc, LPLOGFONTW lf, FONTENUMPROCW proc, LPARAM lParam, DWORD) {
    Backend* b = GetBackend();
    if (!b || !proc) return 0;
    std::vector<std::u16string> names = {u"Terminal", u"ＭＳ ゴシック", u"MS Gothic", u"ＭＳ Ｐゴシック"};
    // The face table's names write Japanese; of the installed families, those that do.
    bool japanese = lf && lf->lfCharSet == SHIFTJIS_CHARSET;
    for (auto& f : b->Families())
        if (!japanese || b->FamilyWritesJapanese(f)) names.push_back(f);
    std::u16string want = lf && lf->lfFaceName[0] ? std::u16string(lf->lfFaceName) : std::u16string();
    int result = 0;
    for (auto& name : names) {
        if (!want.empty() && _wcsicmp(want.c_str(), name.c_str()) != 0) continue;
        LOGFONTW l{};
        l.lfHeight = lf && lf->lfHeight ? lf->lfHeight : -12;
        l.lfWeight = FW_NORMAL;
        l.lfCharSet = lf ? lf->lfCharSet : DEFAULT_CHARSET;
        wcsncpy_s(l.lfFaceName, LF_FACESIZE, name.c_str(), LF_FACESIZE - 1);
        NEWTEXTMETRICW tm{};
        if (auto face = b->Realize(l)) face->Metrics(&tm);
        // A set TMPF_FIXED_PITCH bit in the metrics means variable pitch, so the mapping runs the
        // other way round on purpose. When no face is realized, the zeroed metrics report fixed
        // pitch.
        l.lfPitchAndFamily = (tm.tmPitchAndFamily & TMPF_FIXED_PITCH) ? VARIABLE_PITCH : FIXED_PITCH;
        DWORD type = name == u"Terminal" ? RASTER_FONTTYPE : TRUETYPE_FONTTYPE;
        result = proc(&l, &tm, type, lParam);
        if (!result) break;
        if (!want.empty()) break;
    }
    (void)hdc;
    return result;
}

// --- Clipping and regions ---------------------------------------------------------------------

int IntersectClipRect(HDC hdc, int left, int top, int right, int bottom) {
    DCObj* dc = DCOf(hdc);
    if (!dc) return ERROR;
    RECT r = ToDevice(dc, RECT{left, top, right, bottom});
    // With no user clip yet, narrowing starts from a copy of the base, so the result can never
    // reach outside the device clip.
    if (!dc->s.user) dc->s.user = dc->base;
    dc->s.user->Intersect(r);
    // Any non-empty result is reported as complex, whatever shape it has.
    return dc->s.user->Empty() ? NULLREGION : COMPLEXREGION;
}

int ExcludeClipRect(HDC hdc, int left, int top, int right, int bottom) {
    DCObj* dc = DCOf(hdc);
    if (!dc) return ERROR;
    RECT r = ToDevice(dc, RECT{left, top, right, bottom});
    if (!dc->s.user) dc->s.user = dc->base;
    dc->s.user->Subtract(r);
    return dc->s.user->Empty() ? NULLREGION : COMPLEXREGION;
}

// The region is copied, so later changes to rgn do not move the clip, and a null handle removes
// the user clip. An unrecognized non-null handle leaves the clip unchanged, and SIMPLEREGION is
// returned in every case but a bad DC.
int SelectClipRgn(HDC hdc, HRGN rgn) {
    DCObj* dc = DCOf(hdc);
    if (!dc) return ERROR;
    if (!rgn)
        dc->s.user.reset();
    else if (Region* r = RegionOf(rgn))
        dc->s.user = *r;
    return SIMPLEREGION;
}

int GetClipBox(HDC hdc, LPRECT rect) {
    DCObj* dc = DCOf(hdc);
    if (!dc || !rect) return ERROR;
    *rect = ClipOf(dc).Bounds();
    OffsetRect(rect, -dc->s.org.x, -dc->s.org.y);
    return IsRectEmpty(rect) ? NULLREGION : SIMPLEREGION;
}

BOOL RectVisible(HDC hdc, const RECT* rect) {
    DCObj* dc = DCOf(hdc);
    if (!dc || !rect) return FALSE;
    Region scratch;
    // The device clip and the rectangle are compared in device coordinates, after the rectangle
    // goes through ToDevice.
    return ClipOf(dc, scratch).Intersects(ToDevice(dc, *rect)) ? TRUE : FALSE;
}

BOOL PtVisible(HDC hdc, int x, int y) {
    DCObj* dc = DCOf(hdc);
    if (!dc) return FALSE;
    return ClipOf(dc).Contains(x + dc->s.org.x, y + dc->s.org.y) ? TRUE : FALSE;
}

HRGN CreateRectRgn(int left, int top, int right, int bottom) {
    auto* r = new RgnObj;
    r->region.Add(RECT{left, top, right, bottom});
    return reinterpret_cast<HRGN>(r);
}
HRGN CreateRectRgnIndirect(const RECT* rect) {
    return CreateRectRgn(rect->left, rect->top, rect->right, rect->bottom);
}

BOOL SetRectRgn(HRGN rgn, int left, int top, int right, int bottom) {
    Region* r = RegionOf(rgn);
    if (!r) return FALSE;
    r->Clear();
    r->Add(RECT{left, top, right, bottom});
    return TRUE;
}

// The result is built in a temporary before being stored, so dst may be the same handle as a or b.
// A missing or invalid b leaves a copy of a.
int CombineRgn(HRGN dst, HRGN a, HRGN b, int mode) {
    Region* d = RegionOf(dst);
    Region* ra = RegionOf(a);
    Region* rb = RegionOf(b);
    if (!d || !ra) return ERROR;
    Region out = *ra;
    switch (mode) {
    case RGN_COPY: break;
    case RGN_AND:
        if (rb) out.Intersect(*rb);
        break;
    case RGN_OR:
        if (rb) out.Unite(*rb);
        break;
    case RGN_DIFF:
        // Removes b one rectangle at a time, because the region type subtracts a rectangle, not a
        // region.
        if (rb)
            for (const RECT& r : rb->Rects()) out.Subtract(r);
        break;
    case RGN_XOR:
        // XOR is computed as (a ∪ b) minus (a ∩ b).
        if (rb) {
            Region both = *ra;
            both.Intersect(*rb);
            out.Unite(*rb);
            for (const RECT& r : both.Rects()) out.Subtract(r);
        }
        break;
    }
    *d = out;
    // A result of exactly one rectangle counts as simple, and more than one as complex.
    return d->Empty() ? NULLREGION : (d->Rects().size() == 1 ? SIMPLEREGION : COMPLEXREGION);
}

int GetRgnBox(HRGN rgn, LPRECT rect) {
    Region* r = RegionOf(rgn);
    if (!r || !rect) return ERROR;
    *rect = r->Bounds();
    // Any non-empty region is reported as simple here, however many rectangles it holds.
    return r->Empty() ? NULLREGION : SIMPLEREGION;
}

BOOL PtInRegion(HRGN rgn, int x, int y) {
    Region* r = RegionOf(rgn);
    return r && r->Contains(x, y) ? TRUE : FALSE;
}
