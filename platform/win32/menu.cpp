// Menus: handles and items, the menu bar of a top-level window, popup
// windows and the menu loop; accelerator tables; the keyboard layout table.
#include "win32/menu.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

#include "platform/win32/wnd_internal.h"
#include "win32/gdi.h"
#include "win32/msgbox.h"
#include "win32/resource.h"

namespace win32bk {

namespace {

// One entry of a menu. Only the bits Fill keeps are stored in flags, and for a popup item both sub
// and id hold the submenu handle.
struct Item {
    UINT flags = 0; // MF_GRAYED, MF_DISABLED, MF_CHECKED, MF_POPUP, MF_SEPARATOR, MF_HILITE, MF_DEFAULT
    // Command id of a plain item. For a popup item it holds the submenu's handle value, which is
    // why command searches skip popup items.
    UINT_PTR id = 0;
    HMENU sub = nullptr;
    std::u16string text;
};

// A menu behind an HMENU. popup is set by CreatePopupMenu, or by Fill when the menu is attached to
// another menu as a submenu.
struct Menu {
    bool popup = false;
    std::vector<Item> items;
};

// Guards the menu, accelerator and resource maps and their handle counters. std::mutex is not
// recursive, so no function may call another that locks it while it already holds it.
std::mutex g_menuMutex;
// Maps each handle value to its menu. The map is allocated on the heap and never deleted, so it
// stays usable while other statics are being destroyed.
std::map<uintptr_t, std::unique_ptr<Menu>>& Menus() {
    static auto* m = new std::map<uintptr_t, std::unique_ptr<Menu>>;
    return *m;
}
// Next menu handle value. It grows by 4 per menu and values are not reused, so a destroyed handle
// stays invalid instead of naming a newer menu.
uintptr_t g_nextMenu = 0x20000;

// Looks up a handle and returns null for unknown or destroyed ones. The lock is held only for the
// lookup itself.
Menu* MenuOf(HMENU h) {
    std::lock_guard<std::mutex> lock(g_menuMutex);
    auto it = Menus().find(reinterpret_cast<uintptr_t>(h));
    return it == Menus().end() ? nullptr : it->second.get();
}

// The menu is built before the lock is taken. The handle is simply the map key cast to HMENU.
HMENU NewMenu(bool popup) {
    auto m = std::make_unique<Menu>();
    m->popup = popup;
    std::lock_guard<std::mutex> lock(g_menuMutex);
    uintptr_t id = g_nextMenu;
    g_nextMenu += 4;
    Menus()[id] = std::move(m);
    return reinterpret_cast<HMENU>(id);
}

// The item at a position, or the first item with that command in the menu or
// its submenus (depth first). The menu that holds it and its index come back.
Item* FindItem(HMENU h, UINT item, UINT flags, HMENU* owner = nullptr, int* index = nullptr) {
    Menu* m = MenuOf(h);
    if (!m) return nullptr;
    // By position, only the given menu's own items are counted. Its submenus are never entered.
    if (flags & MF_BYPOSITION) {
        if (item >= m->items.size()) return nullptr;
        if (owner) *owner = h;
        if (index) *index = static_cast<int>(item);
        return &m->items[item];
    }
    for (size_t i = 0; i < m->items.size(); ++i) {
        Item& it = m->items[i];
        // Popup items are skipped here because their id is the submenu handle, and separators
        // because their id is meaningless. A command therefore matches only plain items.
        if (!(it.flags & MF_POPUP) && !(it.flags & MF_SEPARATOR) && it.id == item) {
            if (owner) *owner = h;
            if (index) *index = static_cast<int>(i);
            return &it;
        }
    }
    // All items at this level are tried before any submenu is entered, and submenus are searched
    // in order. With two items of the same command, the shallower one or the one in the earlier
    // submenu wins.
    for (auto& it : m->items)
        if (it.flags & MF_POPUP)
            if (Item* found = FindItem(it.sub, item, flags, owner, index)) return found;
    return nullptr;
}

// The state bits copied and reported by Fill, GetMenuState and the trace. Type bits such as
// MF_SEPARATOR are handled separately.
constexpr UINT kStateBits = MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_HILITE | MF_DEFAULT | MFT_RADIOCHECK;

// Overwrites every field of an item from AppendMenu-style arguments. Flags outside the kept set,
// such as MF_BYPOSITION, are dropped.
void Fill(Item& it, UINT flags, UINT_PTR idOrPopup, LPCWSTR text) {
    it.flags = flags & (kStateBits | MF_POPUP | MF_SEPARATOR | MF_MENUBREAK | MF_MENUBARBREAK |
                        MF_RIGHTJUSTIFY | MF_OWNERDRAW);
    if (flags & MF_POPUP) {
        it.sub = reinterpret_cast<HMENU>(idOrPopup);
        it.id = idOrPopup;
        // A menu attached as a submenu is turned into a popup menu even if it was made with
        // CreateMenu.
        if (Menu* sub = MenuOf(it.sub)) sub->popup = true;
    } else {
        it.sub = nullptr;
        it.id = idOrPopup;
    }
    // Owner-drawn items keep whatever text they already had, so ModifyMenuW to owner-draw leaves
    // the old text. A null text becomes empty.
    if (!(flags & (MF_SEPARATOR | MF_OWNERDRAW))) it.text = text ? text : u"";
    if (flags & MF_SEPARATOR) it.text.clear();
}

// Removes mnemonic markers and reports where the first underlined character lands in the result.
// For example, "Save &As" gives "Save As" with mnemonicAt 5, "A&&B" gives "A&B" with -1, and a
// trailing lone '&' is kept.
std::u16string StripMnemonic(const std::u16string& s, int* mnemonicAt = nullptr) {
    std::u16string out;
    if (mnemonicAt) *mnemonicAt = -1;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == u'&' && i + 1 < s.size()) {
            ++i;
            if (s[i] != u'&' && mnemonicAt && *mnemonicAt < 0) *mnemonicAt = static_cast<int>(out.size());
        }
        out.push_back(s[i]);
    }
    return out;
}

// The item's mnemonic character in upper case, or 0 if there is none. For example, "e&xit" gives
// 'X', "&&x" gives 0 because a doubled '&' is a literal, and a '&' at the very end is ignored.
char16_t MnemonicOf(const std::u16string& s) {
    for (size_t i = 0; i + 1 < s.size(); ++i) {
        if (s[i] != u'&') continue;
        if (s[i + 1] == u'&') {
            ++i;
            continue;
        }
        char16_t c = s[i + 1];
        return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c;
    }
    return 0;
}

// --- Registered resources ---------------------------------------------------------------------

std::map<UINT, std::vector<MenuTemplateItem>>& MenuResources() {
    // Menu templates registered by resource id. LoadMenuW checks these before the module's
    // compiled resources.
    static auto* m = new std::map<UINT, std::vector<MenuTemplateItem>>;
    return *m;
}

// The copied entries of one accelerator table. They are searched in order and the first match
// wins.
struct AccelTable {
    std::vector<ACCEL> entries;
};
// Accelerator tables by handle value. Like Menus(), the map is never freed.
std::map<uintptr_t, std::unique_ptr<AccelTable>>& Accels() {
    static auto* m = new std::map<uintptr_t, std::unique_ptr<AccelTable>>;
    return *m;
}
// Next accelerator handle value, growing by 4 per table.
uintptr_t g_nextAccel = 0x30000;
// Accelerator entries registered by resource id. LoadAcceleratorsW checks these before compiled
// resources.
std::map<UINT, std::vector<ACCEL>>& AccelResources() {
    static auto* m = new std::map<UINT, std::vector<ACCEL>>;
    return *m;
}

// When set, RunLoop offers each menu to this hook before waiting for input, and a true return ends
// the loop with the answer.
MenuAnswerHook g_answerHook = nullptr;
// When set, OpenPopup appends each popup it shows to this vector. The caller owns the vector.
std::vector<ShownMenu>* g_menuTrace = nullptr;

} // namespace

HMENU MenuOfWindow(HWND hwnd);

} // namespace win32bk

using namespace win32bk;

// --- Menu handles and items ------------------------------------------------------------------

HMENU CreateMenu() {
    // A menu-bar style menu. It becomes a popup menu if it is later attached as a submenu.
    return NewMenu(false);
}
HMENU CreatePopupMenu() {
    return NewMenu(true);
}

// Destroys the menu and, recursively, every submenu attached to it.
BOOL DestroyMenu(HMENU h) {
    std::vector<HMENU> subs;
    {
        std::lock_guard<std::mutex> lock(g_menuMutex);
        auto it = Menus().find(reinterpret_cast<uintptr_t>(h));
        if (it == Menus().end()) return FALSE;
        for (auto& item : it->second->items)
            if (item.flags & MF_POPUP) subs.push_back(item.sub);
        Menus().erase(it);
    }
    for (HMENU s : subs) DestroyMenu(s);
    return TRUE;
}

BOOL IsMenu(HMENU h) {
    return MenuOf(h) ? TRUE : FALSE;
}

// Returns FALSE for an unknown handle. Otherwise the new item goes at the end.
BOOL AppendMenuW(HMENU h, UINT flags, UINT_PTR idOrPopup, LPCWSTR text) {
    Menu* m = MenuOf(h);
    if (!m) return FALSE;
    Item it;
    Fill(it, flags, idOrPopup, text);
    m->items.push_back(std::move(it));
    return TRUE;
}

// Inserts before the item named by position. By position, -1 or a value past the end appends.
BOOL InsertMenuW(HMENU h, UINT position, UINT flags, UINT_PTR idOrPopup, LPCWSTR text) {
    Menu* m = MenuOf(h);
    if (!m) return FALSE;
    size_t at = m->items.size();
    if (flags & MF_BYPOSITION) {
        if (position != static_cast<UINT>(-1)) at = std::min<size_t>(position, m->items.size());
    } else {
        HMENU owner = nullptr;
        int index = 0;
        // By command the item may be in a submenu. If the command is not found, the item is
        // appended to h instead.
        if (!FindItem(h, position, MF_BYCOMMAND, &owner, &index))
            return AppendMenuW(h, flags, idOrPopup, text);
        // The insertion then happens in the menu that holds the found item, at that item's index.
        m = MenuOf(owner);
        at = static_cast<size_t>(index);
    }
    Item it;
    Fill(it, flags & ~MF_BYPOSITION, idOrPopup, text);
    m->items.insert(m->items.begin() + static_cast<ptrdiff_t>(at), std::move(it));
    return TRUE;
}

BOOL ModifyMenuW(HMENU h, UINT position, UINT flags, UINT_PTR idOrPopup, LPCWSTR text) {
    // Only MF_BYPOSITION is passed to the search. The whole item is then refilled, so any state
    // bit not given in flags is cleared.
    Item* it = FindItem(h, position, flags & MF_BYPOSITION);
    if (!it) return FALSE;
    Fill(*it, flags & ~MF_BYPOSITION, idOrPopup, text);
    return TRUE;
}

// Shared by DeleteMenu and RemoveMenu. It finds the item and the menu that holds it, which by
// command may be a submenu.
static BOOL Remove(HMENU h, UINT position, UINT flags, bool destroy) {
    HMENU owner = nullptr;
    int index = 0;
    Item* it = FindItem(h, position, flags & MF_BYPOSITION, &owner, &index);
    if (!it) return FALSE;
    // The submenu handle is read before the erase, because erasing invalidates the item pointer.
    HMENU sub = (it->flags & MF_POPUP) ? it->sub : nullptr;
    Menu* m = MenuOf(owner);
    m->items.erase(m->items.begin() + index);
    if (destroy && sub) DestroyMenu(sub);
    return TRUE;
}

// Deletes the item and destroys its submenu, if any.
BOOL DeleteMenu(HMENU h, UINT position, UINT flags) {
    return Remove(h, position, flags, true);
}
// Detaches the item only. Its submenu stays valid and is the caller's to destroy.
BOOL RemoveMenu(HMENU h, UINT position, UINT flags) {
    return Remove(h, position, flags, false);
}

// Returns -1 for an unknown handle, so 0 means an empty menu.
int GetMenuItemCount(HMENU h) {
    Menu* m = MenuOf(h);
    return m ? static_cast<int>(m->items.size()) : -1;
}

// Returns -1 for a bad handle or position and for a popup item, and 0 for a separator.
UINT GetMenuItemID(HMENU h, int position) {
    Menu* m = MenuOf(h);
    if (!m || position < 0 || static_cast<size_t>(position) >= m->items.size()) return static_cast<UINT>(-1);
    const Item& it = m->items[static_cast<size_t>(position)];
    if (it.flags & MF_POPUP) return static_cast<UINT>(-1);
    if (it.flags & MF_SEPARATOR) return 0;
    return static_cast<UINT>(it.id);
}

// Returns null unless the item at that position is a popup.
HMENU GetSubMenu(HMENU h, int position) {
    Menu* m = MenuOf(h);
    if (!m || position < 0 || static_cast<size_t>(position) >= m->items.size()) return nullptr;
    const Item& it = m->items[static_cast<size_t>(position)];
    return (it.flags & MF_POPUP) ? it.sub : nullptr;
}

// The item's state and type bits, or -1 if it is not found. For a popup item the submenu's item
// count goes in the high byte.
UINT GetMenuState(HMENU h, UINT item, UINT flags) {
    Item* it = FindItem(h, item, flags & MF_BYPOSITION);
    if (!it) return static_cast<UINT>(-1);
    UINT state = it->flags & (kStateBits | MF_POPUP | MF_SEPARATOR | MF_MENUBREAK | MF_MENUBARBREAK);
    if (it->flags & MF_POPUP) {
        int n = GetMenuItemCount(it->sub);
        // For example, a popup whose submenu holds 3 items gives 0x300 combined with the low byte
        // of the state.
        state = (static_cast<UINT>(std::max(n, 0)) << 8) | (state & 0xFF);
    }
    return state;
}

// Returns the number of characters copied, or the full text length when no buffer is given. The
// mnemonic '&' signs are included.
int GetMenuStringW(HMENU h, UINT item, LPWSTR buffer, int max, UINT flags) {
    Item* it = FindItem(h, item, flags & MF_BYPOSITION);
    if (!it) return 0;
    int n = static_cast<int>(it->text.size());
    if (!buffer || max <= 0) return n;
    // Truncates to leave room for the terminator. For example, "Open" with max 3 copies "Op" and
    // returns 2.
    n = std::min(n, max - 1);
    std::copy_n(it->text.data(), n, buffer);
    buffer[n] = 0;
    return n;
}

// Replaces only the grayed and disabled bits with those in flags. It returns the previous ones, or
// -1 if the item is not found.
UINT EnableMenuItem(HMENU h, UINT item, UINT flags) {
    Item* it = FindItem(h, item, flags & MF_BYPOSITION);
    if (!it) return static_cast<UINT>(-1);
    UINT old = it->flags & (MF_GRAYED | MF_DISABLED);
    it->flags = (it->flags & ~(MF_GRAYED | MF_DISABLED)) | (flags & (MF_GRAYED | MF_DISABLED));
    return old;
}

// Sets or clears only MF_CHECKED. It returns the previous check bit, or -1 if the item is not
// found.
DWORD CheckMenuItem(HMENU h, UINT item, UINT flags) {
    Item* it = FindItem(h, item, flags & MF_BYPOSITION);
    if (!it) return static_cast<DWORD>(-1);
    DWORD old = it->flags & MF_CHECKED;
    it->flags = (it->flags & ~MF_CHECKED) | (flags & MF_CHECKED);
    return old;
}

// Each item in the range loses its check and radio mark. The one equal to check gets both, and
// TRUE is returned only if that item was reached.
BOOL CheckMenuRadioItem(HMENU h, UINT first, UINT last, UINT check, UINT flags) {
    bool any = false;
    if (flags & MF_BYPOSITION) {
        Menu* m = MenuOf(h);
        if (!m) return FALSE;
        // By position the range is clamped to the menu's own items. For example, first 2 and last
        // 9 in a menu of 5 covers positions 2 to 4.
        for (UINT i = first; i <= last && i < m->items.size(); ++i) {
            Item& it = m->items[i];
            it.flags &= ~(MF_CHECKED | MFT_RADIOCHECK);
            if (i == check) it.flags |= MF_CHECKED | MFT_RADIOCHECK, any = true;
        }
        return any ? TRUE : FALSE;
    }
    // By command each id in the range is looked up separately, in submenus too. Ids with no item
    // are skipped.
    for (UINT id = first; id <= last; ++id)
        if (Item* it = FindItem(h, id, MF_BYCOMMAND)) {
            it->flags &= ~(MF_CHECKED | MFT_RADIOCHECK);
            if (id == check) it->flags |= MF_CHECKED | MFT_RADIOCHECK, any = true;
        }
    return any ? TRUE : FALSE;
}

// Fills only the fields selected by fMask. Type bits other than separator and radio check are not
// reported.
BOOL GetMenuItemInfoW(HMENU h, UINT item, BOOL byPosition, LPMENUITEMINFOW info) {
    Item* it = FindItem(h, item, byPosition ? MF_BYPOSITION : MF_BYCOMMAND);
    if (!it || !info) return FALSE;
    if (info->fMask & (MIIM_FTYPE | MIIM_TYPE)) info->fType = it->flags & (MF_SEPARATOR | MFT_RADIOCHECK);
    if (info->fMask & MIIM_STATE)
        info->fState = it->flags & (MFS_GRAYED | MF_CHECKED | MF_HILITE | MF_DEFAULT);
    // A popup item reports id 0, since its stored id is the submenu handle.
    if (info->fMask & MIIM_ID) info->wID = (it->flags & MF_POPUP) ? 0 : static_cast<UINT>(it->id);
    if (info->fMask & MIIM_SUBMENU) info->hSubMenu = (it->flags & MF_POPUP) ? it->sub : nullptr;
    if (info->fMask & (MIIM_STRING | MIIM_TYPE)) {
        UINT n = static_cast<UINT>(it->text.size());
        // With a buffer, cch becomes the number of characters copied. For example, "Edit" with cch
        // 3 leaves "Ed" and cch 2. Without a buffer, cch becomes the full length.
        if (info->dwTypeData && info->cch > 0) {
            UINT k = std::min(n, info->cch - 1);
            std::copy_n(it->text.data(), k, info->dwTypeData);
            info->dwTypeData[k] = 0;
            info->cch = k;
        } else {
            info->cch = n;
        }
    }
    return TRUE;
}

// Applies only the fields selected by fMask, in this order: text, type, state, id, submenu.
BOOL SetMenuItemInfoW(HMENU h, UINT item, BOOL byPosition, LPCMENUITEMINFOW info) {
    Item* it = FindItem(h, item, byPosition ? MF_BYPOSITION : MF_BYCOMMAND);
    if (!it || !info) return FALSE;
    if (info->fMask & (MIIM_STRING | MIIM_TYPE))
        it->text = info->dwTypeData ? std::u16string(info->dwTypeData) : std::u16string();
    if (info->fMask & (MIIM_FTYPE | MIIM_TYPE))
        it->flags =
            (it->flags & ~(MF_SEPARATOR | MFT_RADIOCHECK)) | (info->fType & (MF_SEPARATOR | MFT_RADIOCHECK));
    if (info->fMask & MIIM_STATE)
        it->flags = (it->flags & ~(MFS_GRAYED | MF_CHECKED | MF_HILITE | MF_DEFAULT)) |
                    (info->fState & (MFS_GRAYED | MF_CHECKED | MF_HILITE | MF_DEFAULT));
    // Ignored for popup items, whose id must keep holding the submenu handle.
    if (info->fMask & MIIM_ID && !(it->flags & MF_POPUP)) it->id = info->wID;
    // A non-null hSubMenu turns the item into a popup. A null one turns a popup back into a plain
    // item with id 0.
    if (info->fMask & MIIM_SUBMENU) {
        if (info->hSubMenu)
            it->flags |= MF_POPUP, it->sub = info->hSubMenu,
                                   it->id = reinterpret_cast<UINT_PTR>(info->hSubMenu);
        else if (it->flags & MF_POPUP)
            it->flags &= ~MF_POPUP, it->sub = nullptr, it->id = 0;
    }
    return TRUE;
}

// --- Resources ------------------------------------------------------------------------------

void RegisterMenuResource(UINT id, std::vector<MenuTemplateItem> items) {
    // Replaces any earlier registration under the same id. The template's text pointers must stay
    // valid until LoadMenuW has used them.
    std::lock_guard<std::mutex> lock(g_menuMutex);
    MenuResources()[id] = std::move(items);
}

// Appends the items from index at into the menu until an item flagged MF_END. It returns the index
// after that item, so the caller continues past a submenu's items.
static size_t BuildLevel(HMENU into, const MenuTemplateItem* items, size_t count, size_t at) {
    while (at < count) {
        const MenuTemplateItem& t = items[at++];
        bool last = (t.flags & MF_END) != 0;
        UINT flags = t.flags & ~MF_END;
        if (flags & MF_POPUP) {
            HMENU sub = CreatePopupMenu();
            // The submenu is filled before its popup item is appended. For example, [File(popup),
            // Open, Exit|END, Help|END] builds Open and Exit into File's menu, returns 3, then
            // adds Help and stops at 4.
            at = BuildLevel(sub, items, count, at);
            AppendMenuW(into, flags, reinterpret_cast<UINT_PTR>(sub), t.text);
        } else {
            // A plain item with neither text nor id stands for a separator.
            if (!t.text && !t.id) flags |= MF_SEPARATOR;
            AppendMenuW(into, flags, t.id, t.text);
        }
        if (last) break;
    }
    return at;
}

// The top level always goes into a menu-bar style menu.
HMENU LoadMenuIndirectItems(const MenuTemplateItem* items, size_t count) {
    HMENU bar = CreateMenu();
    BuildLevel(bar, items, count, 0);
    return bar;
}

// A menu template in Windows' binary layout: a header of two words, then
// items: flags, the id unless MF_POPUP, the text; MF_END closes a level.
static std::vector<MenuTemplateItem> ParseMenuTemplate(const BYTE* data, DWORD size,
                                                       std::vector<std::u16string>& texts) {
    std::vector<MenuTemplateItem> items;
    // Reads a little-endian word. It returns 0 past the end, which also ends a text that is cut
    // short.
    auto word = [&](size_t at) {
        WORD w = 0;
        if (at + 2 <= size) std::memcpy(&w, data + at, 2);
        return w;
    };
    // The second header word is the count of extra header bytes. For example, a value of 0 starts
    // the items at byte 4.
    size_t at = 4 + word(2);
    std::vector<std::pair<UINT, UINT>> raw;
    std::vector<size_t> textIndex;
    // Every text is kept in the caller's vector, so the items' pointers stay valid while the
    // caller holds it.
    texts.reserve(size / 4 + 1);
    while (at + 2 <= size) {
        UINT flags = word(at);
        at += 2;
        UINT id = 0;
        // Popup entries carry no id word. Their items follow the text, and the level ends at the
        // entry flagged MF_END.
        if (!(flags & MF_POPUP)) {
            id = word(at);
            at += 2;
        }
        std::u16string text;
        while (at + 2 <= size) {
            WORD c = word(at);
            at += 2;
            if (!c) break;
            text.push_back(static_cast<char16_t>(c));
        }
        texts.push_back(text);
        // MF_SEPARATOR is not taken from the flags. A plain entry with id 0 and no text becomes a
        // separator by getting a null text pointer, which BuildLevel turns into MF_SEPARATOR.
        bool separator = !(flags & MF_POPUP) && id == 0 && text.empty();
        items.push_back(
            MenuTemplateItem{flags & ~static_cast<UINT>(MF_SEPARATOR), id, separator ? nullptr : u""});
        textIndex.push_back(texts.size() - 1);
    }
    // The pointers are set only after every push_back, since growing the vector can move the
    // strings' buffers.
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i].text) items[i].text = texts[textIndex[i]].c_str();
    return items;
}

// The instance is ignored. Registered templates are found only by integer id, and string names go
// straight to the compiled resources.
HMENU LoadMenuW(HINSTANCE, LPCWSTR name) {
    std::vector<MenuTemplateItem> items;
    bool found = false;
    if (IS_INTRESOURCE(name)) {
        std::lock_guard<std::mutex> lock(g_menuMutex);
        auto it = MenuResources().find(static_cast<UINT>(reinterpret_cast<uintptr_t>(name)));
        // The template is copied under the lock, and the menus are built after it is released,
        // because building locks the same mutex.
        if (it != MenuResources().end()) items = it->second, found = true;
    }
    if (found) return LoadMenuIndirectItems(items.data(), items.size());
    // The compiled resources.
    HRSRC res = FindResourceW(nullptr, name, RT_MENU);
    if (!res) return nullptr;
    // The resources are looked up in the process's main module only. A missing or unreadable
    // resource gives null.
    const BYTE* data = static_cast<const BYTE*>(LockResource(LoadResource(nullptr, res)));
    if (!data) return nullptr;
    std::vector<std::u16string> texts;
    items = ParseMenuTemplate(data, SizeofResource(nullptr, res), texts);
    return LoadMenuIndirectItems(items.data(), items.size());
}

// --- Accelerators ---------------------------------------------------------------------------

HACCEL CreateAcceleratorTableW(LPACCEL entries, int count) {
    // Copies the entries, so the caller's array may be freed afterwards. A null array or a count
    // of 0 or less gives null.
    if (!entries || count <= 0) return nullptr;
    auto t = std::make_unique<AccelTable>();
    t->entries.assign(entries, entries + count);
    std::lock_guard<std::mutex> lock(g_menuMutex);
    uintptr_t id = g_nextAccel;
    g_nextAccel += 4;
    Accels()[id] = std::move(t);
    return reinterpret_cast<HACCEL>(id);
}

// Returns FALSE for a handle that is unknown or already destroyed.
BOOL DestroyAcceleratorTable(HACCEL table) {
    std::lock_guard<std::mutex> lock(g_menuMutex);
    return Accels().erase(reinterpret_cast<uintptr_t>(table)) ? TRUE : FALSE;
}

// Returns the table or null. The lock covers only the lookup.
static const AccelTable* AccelOf(HACCEL table) {
    std::lock_guard<std::mutex> lock(g_menuMutex);
    auto it = Accels().find(reinterpret_cast<uintptr_t>(table));
    return it == Accels().end() ? nullptr : it->second.get();
}

// Without a buffer it returns the entry count. Otherwise it copies at most count entries and
// returns how many were copied.
int CopyAcceleratorTableW(HACCEL table, LPACCEL entries, int count) {
    const AccelTable* t = AccelOf(table);
    if (!t) return 0;
    int n = static_cast<int>(t->entries.size());
    if (!entries) return n;
    n = std::min(n, count);
    std::copy_n(t->entries.begin(), n, entries);
    return n;
}

// Replaces any earlier registration under the same id.
void RegisterAcceleratorResource(UINT id, std::vector<ACCEL> entries) {
    std::lock_guard<std::mutex> lock(g_menuMutex);
    AccelResources()[id] = std::move(entries);
}

// Registered entries are found only by integer id. Either source yielding no entries gives null.
HACCEL LoadAcceleratorsW(HINSTANCE, LPCWSTR name) {
    std::vector<ACCEL> entries;
    bool found = false;
    if (IS_INTRESOURCE(name)) {
        std::lock_guard<std::mutex> lock(g_menuMutex);
        auto it = AccelResources().find(static_cast<UINT>(reinterpret_cast<uintptr_t>(name)));
        if (it != AccelResources().end()) entries = it->second, found = true;
    }
    if (!found) {
        // Compiled: entries of four words (flags, key, command, padding); 0x80 marks the last.
        HRSRC res = FindResourceW(nullptr, name, RT_ACCELERATOR);
        if (!res) return nullptr;
        const BYTE* data = static_cast<const BYTE*>(LockResource(LoadResource(nullptr, res)));
        DWORD size = SizeofResource(nullptr, res);
        for (DWORD at = 0; data && at + 8 <= size; at += 8) {
            WORD w[4];
            std::memcpy(w, data + at, 8);
            // The last-entry bit is masked out of the stored flags. The fourth word is skipped.
            entries.push_back(ACCEL{static_cast<BYTE>(w[0] & 0x7F), w[1], w[2]});
            if (w[0] & 0x80) break;
        }
    }
    if (entries.empty()) return nullptr;
    return CreateAcceleratorTableW(entries.data(), static_cast<int>(entries.size()));
}

// Returns 1 when an accelerator matched, even if its command was then not sent because its item is
// disabled, and 0 otherwise.
int TranslateAcceleratorW(HWND hwnd, HACCEL table, LPMSG msg) {
    if (!hwnd || !msg) return 0;
    const AccelTable* t = AccelOf(table);
    if (!t) return 0;
    bool keyMsg = msg->message == WM_KEYDOWN || msg->message == WM_SYSKEYDOWN;
    bool charMsg = msg->message == WM_CHAR || msg->message == WM_SYSCHAR;
    if (!keyMsg && !charMsg) return 0;
    // GetKeyState is negative while a key is down. These are compared with the entry's modifier
    // bits.
    BYTE mods = 0;
    if (GetKeyState(VK_SHIFT) < 0) mods |= FSHIFT;
    if (GetKeyState(VK_CONTROL) < 0) mods |= FCONTROL;
    if (GetKeyState(VK_MENU) < 0) mods |= FALT;
    const ACCEL* hit = nullptr;
    for (const ACCEL& a : t->entries) {
        // Virtual-key entries need the exact modifier set. For example, FVIRTKEY|FCONTROL with 'S'
        // matches Ctrl+S but not Ctrl+Shift+S.
        if (keyMsg && (a.fVirt & FVIRTKEY)) {
            if (a.key == (msg->wParam & 0xFFFF) && (a.fVirt & (FSHIFT | FCONTROL | FALT)) == mods) {
                hit = &a;
                break;
            }
        } else if (charMsg && !(a.fVirt & FVIRTKEY)) {
            bool altWanted = (a.fVirt & FALT) != 0;
            if (a.key == (msg->wParam & 0xFFFF) && altWanted == ((mods & FALT) != 0)) {
                hit = &a;
                break;
            }
        }
    }
    if (!hit) return 0;
    UINT cmd = hit->cmd;
    HMENU bar = GetMenu(hwnd);
    HMENU owner = nullptr;
    int index = 0;
    // Only a command found in the window's menu bar gets the menu's initialization messages and
    // the disabled check. Other commands are sent as they are.
    if (bar && FindItem(bar, cmd, MF_BYCOMMAND, &owner, &index)) {
        SendMessageW(hwnd, WM_INITMENU, reinterpret_cast<WPARAM>(bar), 0);
        // If the command sits in a popup, that popup is sent WM_INITMENUPOPUP with its position in
        // its parent, as when it is opened.
        if (owner != bar && IsWindow(hwnd)) {
            // The popup that holds the command, by its place in its parent.
            HMENU parent = bar;
            int pos = 0;
            // A depth-first search for the popup's parent menu and position. pos stays 0 if it is
            // not found.
            std::function<bool(HMENU)> find = [&](HMENU m) {
                int n = GetMenuItemCount(m);
                for (int i = 0; i < n; ++i) {
                    HMENU sub = GetSubMenu(m, i);
                    if (!sub) continue;
                    if (sub == owner) {
                        parent = m, pos = i;
                        return true;
                    }
                    if (find(sub)) return true;
                }
                return false;
            };
            find(bar);
            (void)parent;
            SendMessageW(hwnd, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(owner), MAKELPARAM(pos, 0));
        }
        // The item is looked up again because the initialization handlers may have changed,
        // removed or disabled it, or destroyed the window.
        Item* it = IsWindow(hwnd) ? FindItem(bar, cmd, MF_BYCOMMAND) : nullptr;
        if (!it || (it->flags & (MF_GRAYED | MF_DISABLED))) return 1;
    }
    // The high word 1 of wParam marks the command as coming from an accelerator.
    if (IsWindow(hwnd))
        SendMessageW(hwnd, (hit->fVirt & 0x80) ? WM_SYSCOMMAND : WM_COMMAND, MAKEWPARAM(cmd, 1), 0);
    return 1;
}

// --- Keyboard layout -------------------------------------------------------------------------

const std::vector<LayoutKey>& win32bk::Jp106Keys() {
    // Built once on first use. Each entry holds a virtual key, the character it types, and the
    // character it types with Shift, where 0 means none.
    static const std::vector<LayoutKey> keys = [] {
        std::vector<LayoutKey> k = {
            {'1', u'1', u'!'},          {'2', u'2', u'"'},
            {'3', u'3', u'#'},          {'4', u'4', u'$'},
            {'5', u'5', u'%'},          {'6', u'6', u'&'},
            {'7', u'7', u'\''},         {'8', u'8', u'('},
            {'9', u'9', u')'},          {'0', u'0', 0},
            {VK_OEM_MINUS, u'-', u'='}, {VK_OEM_7, u'^', u'~'},
            {VK_OEM_5, u'\\', u'|'},    {VK_OEM_3, u'@', u'`'},
            {VK_OEM_4, u'[', u'{'},     {VK_OEM_PLUS, u';', u'+'},
            {VK_OEM_1, u':', u'*'},     {VK_OEM_6, u']', u'}'},
            {VK_OEM_COMMA, u',', u'<'}, {VK_OEM_PERIOD, u'.', u'>'},
            {VK_OEM_2, u'/', u'?'},     {VK_OEM_102, u'\\', u'_'},
            {VK_SPACE, u' ', u' '},
        };
        // The letter keys: the key code is the upper-case letter, typing it gives lower case, and
        // Shift gives upper case.
        for (char16_t c = u'A'; c <= u'Z'; ++c) k.push_back({c, static_cast<char16_t>(c - u'A' + u'a'), c});
        return k;
    }();
    return keys;
}

// The high byte of the result is the shift state, 0x100 for Shift and 0x200 for Ctrl. The result
// is -1 when no key types the character.
short VkKeyScanW(WCHAR ch) {
    switch (ch) {
    case u'\b': return VK_BACK;
    case u'\t': return VK_TAB;
    case u'\r': return VK_RETURN;
    case u'\n': return 0x200 | VK_RETURN;
    case 0x1B: return VK_ESCAPE;
    case 0x03: return 0x200 | VK_CANCEL;
    }
    // Control characters 1 to 26 are Ctrl with a letter. For example, 1 gives 0x200|'A'.
    if (ch >= 1 && ch <= 26) return static_cast<short>(0x200 | ('A' + ch - 1));
    // The key that types it alone wins over a shifted one; of two keys typing
    // "\" the one beside the right Shift (as on Windows).
    short best = -1;
    for (const LayoutKey& k : Jp106Keys()) {
        if (k.normal == ch) {
            // An unshifted match replaces an earlier shifted one. For '\\', VK_OEM_5 is found
            // first and then replaced by VK_OEM_102 further down the table.
            if (best < 0 || (best & 0x100) || (ch == u'\\' && k.vk == VK_OEM_102))
                best = static_cast<short>(k.vk);
        } else if (k.shifted == ch && best < 0) {
            best = static_cast<short>(0x100 | k.vk);
        }
    }
    return best;
}

// Only MAPVK_VK_TO_CHAR is handled. Every other type gives 0.
UINT MapVirtualKeyW(UINT code, UINT type) {
    if (type == MAPVK_VK_TO_CHAR) {
        switch (code) {
        case VK_BACK: return 8;
        case VK_TAB: return 9;
        case VK_RETURN: return 13;
        case VK_ESCAPE: return 27;
        }
        for (const LayoutKey& k : Jp106Keys())
            if (k.vk == code)
                return (k.normal >= u'a' && k.normal <= u'z') ? k.normal - u'a' + u'A' : k.normal;
        // Numpad digits follow the layout table, so they are reached only because the table has no
        // numpad keys.
        if (code >= VK_NUMPAD0 && code <= VK_NUMPAD0 + 9) return u'0' + (code - VK_NUMPAD0);
        switch (code) {
        case VK_MULTIPLY: return u'*';
        case VK_ADD: return u'+';
        case VK_SUBTRACT: return u'-';
        case VK_DECIMAL: return u'.';
        case VK_DIVIDE: return u'/';
        }
        return 0;
    }
    return 0;
}

// --- The menu bar and popups ------------------------------------------------------------------

namespace win32bk {

namespace {

// Heights in pixels: the bar above the client area, and rows and separators in popups.
constexpr int kBarHeight = 20;
constexpr int kItemHeight = 22;
constexpr int kSeparatorHeight = 8;

// A memory DC holding the default GUI font, used to measure text. The destructor deletes the DC.
struct TextMeasure {
    HDC dc;
    TextMeasure() : dc(CreateCompatibleDC(nullptr)) { SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT)); }
    ~TextMeasure() { DeleteDC(dc); }
    int Width(const std::u16string& s) {
        SIZE sz{0, 0};
        GetTextExtentPoint32W(dc, s.c_str(), static_cast<int>(s.size()), &sz);
        return sz.cx;
    }
};

// The open menu loop of this thread (one at a time).
struct Loop {
    // The window that receives the loop's messages and its final WM_COMMAND.
    HWND owner = nullptr;
    // Set when the loop belongs to a menu-bar title. It enables moving to other titles with the
    // arrows and the pointer.
    bool fromBar = false;
    // The bar title this loop serves, or -1 for a TrackPopupMenu loop.
    int barIndex = -1;
    // Entered from the keyboard (a lone Alt, F10, Alt+mnemonic): Esc in the
    // bar's menu goes back to its title instead of leaving the menus.
    bool keyboard = false;
    std::vector<HWND> popups; // the open cascade; none while a title is only selected
    // Set to end the loop. command is then the result: 0 for cancelled, a menu command, or one of
    // the title commands below.
    bool done = false;
    // Codes used between loops; see the comment above kNextTitle.
    UINT command = 0;
};

// Commands that end a bar's loop to go on at another title: the next or the
// previous one, a title's menu opened (kOpenBarTitle | position), a title
// selected without its menu (kSelectBarTitle | position).
constexpr UINT kNextTitle = 0x10001;
constexpr UINT kPreviousTitle = 0x10002;
// The title position sits in the low 16 bits. For example, kOpenBarTitle|2 is 0x20002, which
// RunMenuBar splits back into kOpenBarTitle and 2.
constexpr UINT kOpenBarTitle = 0x20000;
constexpr UINT kSelectBarTitle = 0x40000;
// The innermost running loop, or null. RunLoop saves and restores it around its own loop.
Loop* g_loop = nullptr;
// The bar title drawn highlighted, and its window. GetMenuBarItems reports it as hot.
int g_hotBarItem = -1;
HWND g_hotBarWindow = nullptr;

// Requires a running loop; every caller checks g_loop first.
void EndLoop(UINT command) {
    g_loop->done = true;
    g_loop->command = command;
}

// Layout and selection of one popup window. rows are client rectangles matching the menu's items
// by index, and textWidth is the widest label, used to align the shortcut column.
struct PopupData {
    HMENU menu;
    int hot = -1;
    std::vector<RECT> rows;
    int textWidth = 0;
};
// Popups by window. Entries are added by OpenPopup and erased at WM_NCDESTROY.
std::map<HWND, PopupData>& PopupInfo() {
    static auto* m = new std::map<HWND, PopupData>;
    return *m;
}

// Splits a label from its shortcut text at the first tab. For example, "Open\tCtrl+O" gives "Open"
// and "Ctrl+O".
std::pair<std::u16string, std::u16string> SplitTab(const std::u16string& s) {
    size_t tab = s.find(u'\t');
    if (tab == std::u16string::npos) return {s, u""};
    return {s.substr(0, tab), s.substr(tab + 1)};
}

// Draws text without its '&' markers and underlines the mnemonic character.
void DrawPrefixed(HDC dc, int x, int y, const std::u16string& text) {
    int at = -1;
    std::u16string plain = StripMnemonic(text, &at);
    TextOutW(dc, x, y, plain.c_str(), static_cast<int>(plain.size()));
    if (at >= 0) {
        SIZE a{0, 0}, b{0, 0};
        // The underline runs from the width of the text before the character to the width
        // including it, one pixel below the baseline.
        GetTextExtentPoint32W(dc, plain.c_str(), at, &a);
        GetTextExtentPoint32W(dc, plain.c_str(), at + 1, &b);
        TEXTMETRICW tm{};
        GetTextMetricsW(dc, &tm);
        MoveToEx(dc, x + a.cx, y + tm.tmAscent + 1, nullptr);
        LineTo(dc, x + b.cx, y + tm.tmAscent + 1);
    }
}

// Computes the rows and the popup size from the menu's current items.
void LayoutPopup(HWND hwnd, PopupData& d, int* width, int* height) {
    Menu* m = MenuOf(d.menu);
    TextMeasure tm;
    int left = 0, right = 0;
    if (m)
        for (const Item& it : m->items) {
            auto [label, keys] = SplitTab(StripMnemonic(it.text));
            left = std::max(left, tm.Width(label));
            right = std::max(right, tm.Width(keys));
        }
    d.textWidth = left;
    // Label and shortcut columns with 24-pixel margins. For example, labels 100 wide and shortcuts
    // 40 wide give 24+100+64+24 = 212. Without shortcuts the width is 148, and it is never below
    // 60.
    int w = 24 + left + (right ? 24 + right : 0) + 24;
    int y = 2;
    d.rows.clear();
    if (m)
        for (const Item& it : m->items) {
            int h = (it.flags & MF_SEPARATOR) ? kSeparatorHeight : kItemHeight;
            // Rows start 2 pixels down. For example, item, separator, item gives rows 2–24, 24–32
            // and 32–54, and a height of 56.
            d.rows.push_back(RECT{2, y, w - 2, y + h});
            y += h;
        }
    (void)hwnd;
    *width = std::max(w, 60);
    *height = y + 2;
}

// Separators cannot be lit. Grayed items can be, but Choose refuses them.
bool Selectable(const Item& it) {
    return !(it.flags & MF_SEPARATOR);
}

// Records a popup in the trace. Popup items carry -1 as their id.
void ShowTrace(HMENU menu, HWND owner) {
    if (!g_menuTrace) return;
    ShownMenu s{menu, owner, {}};
    if (Menu* m = MenuOf(menu))
        for (const Item& it : m->items)
            s.items.push_back(
                ShownMenuItem{(it.flags & MF_POPUP) ? static_cast<UINT>(-1) : static_cast<UINT>(it.id),
                              static_cast<UINT>(it.flags & (kStateBits | MF_SEPARATOR | MF_POPUP)), it.text});
    g_menuTrace->push_back(std::move(s));
}

// Paints the frame, then each row, in the order separator line, highlight, label, shortcut, check
// mark and submenu arrow.
void PaintPopup(HWND hwnd) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    auto it = PopupInfo().find(hwnd);
    RECT client;
    GetClientRect(hwnd, &client);
    // The whole client area is filled here, which is why WM_ERASEBKGND does nothing.
    FillRect(dc, &client, GetSysColorBrush(COLOR_3DFACE));
    FrameRect(dc, &client, GetSysColorBrush(COLOR_3DSHADOW));
    if (it != PopupInfo().end()) {
        PopupData& d = it->second;
        Menu* m = MenuOf(d.menu);
        SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
        SetBkMode(dc, TRANSPARENT);
        TEXTMETRICW tm{};
        GetTextMetricsW(dc, &tm);
        for (size_t i = 0; m && i < m->items.size() && i < d.rows.size(); ++i) {
            const Item& item = m->items[i];
            RECT r = d.rows[i];
            if (item.flags & MF_SEPARATOR) {
                RECT line{r.left + 2, (r.top + r.bottom) / 2, r.right - 2, (r.top + r.bottom) / 2 + 1};
                FillRect(dc, &line, GetSysColorBrush(COLOR_3DSHADOW));
                continue;
            }
            bool grayed = (item.flags & (MF_GRAYED | MF_DISABLED)) != 0;
            if (static_cast<int>(i) == d.hot) FillRect(dc, &r, GetSysColorBrush(COLOR_HIGHLIGHT));
            SetTextColor(dc, GetSysColor(grayed                         ? COLOR_GRAYTEXT
                                         : static_cast<int>(i) == d.hot ? COLOR_HIGHLIGHTTEXT
                                                                        : COLOR_BTNTEXT));
            // Centres the text vertically in an item row.
            int ty = r.top + (kItemHeight - tm.tmHeight) / 2;
            auto [label, keys] = SplitTab(item.text);
            DrawPrefixed(dc, r.left + 22, ty, label);
            if (!keys.empty())
                TextOutW(dc, r.left + 22 + d.textWidth + 24, ty, keys.c_str(), static_cast<int>(keys.size()));
            if (item.flags & MF_CHECKED) TextOutW(dc, r.left + 6, ty, u"✓", 1);
            if (item.flags & MF_POPUP) TextOutW(dc, r.right - 14, ty, u"▶", 1);
        }
    }
    EndPaint(hwnd, &ps);
}

// The row under a client point, or -1 for a gap, the border, or an unknown window.
int RowAt(HWND hwnd, POINT p) {
    auto it = PopupInfo().find(hwnd);
    if (it == PopupInfo().end()) return -1;
    for (size_t i = 0; i < it->second.rows.size(); ++i)
        if (PtInRect(&it->second.rows[i], p)) return static_cast<int>(i);
    return -1;
}

void CloseFrom(size_t level);
HWND OpenPopup(HMENU menu, HWND owner, int x, int y, int itemInParent);
void Choose(HWND popup, int row);

// Lights a row and tells the loop's owner with WM_MENUSELECT.
void SetHot(HWND popup, int row) {
    auto it = PopupInfo().find(popup);
    // Lighting the row that is already lit does nothing, so pointer moves within a row send no
    // repeated WM_MENUSELECT.
    if (it == PopupInfo().end() || it->second.hot == row) return;
    it->second.hot = row;
    InvalidateRect(popup, nullptr, TRUE);
    if (g_loop && row >= 0) {
        Menu* m = MenuOf(it->second.menu);
        if (m && static_cast<size_t>(row) < m->items.size()) {
            const Item& item = m->items[static_cast<size_t>(row)];
            // For a popup item the position is sent instead of the id, since its id is a handle.
            UINT id = (item.flags & MF_POPUP) ? static_cast<UINT>(row) : static_cast<UINT>(item.id);
            SendMessageW(g_loop->owner, WM_MENUSELECT, MAKEWPARAM(id, item.flags & 0xFFFF),
                         reinterpret_cast<LPARAM>(it->second.menu));
        }
    }
}

// The popup's depth in the open cascade. A window that is not in the cascade gives its size.
size_t LevelOf(HWND popup) {
    if (!g_loop) return 0;
    auto it = std::find(g_loop->popups.begin(), g_loop->popups.end(), popup);
    return static_cast<size_t>(it - g_loop->popups.begin());
}

// Opens a row's submenu beside the popup, replacing any deeper popups. Plain, grayed or disabled
// rows are ignored.
void OpenSub(HWND popup, int row) {
    auto it = PopupInfo().find(popup);
    if (it == PopupInfo().end() || !g_loop) return;
    Menu* m = MenuOf(it->second.menu);
    if (!m || row < 0 || static_cast<size_t>(row) >= m->items.size()) return;
    const Item& item = m->items[static_cast<size_t>(row)];
    if (!(item.flags & MF_POPUP) || (item.flags & (MF_GRAYED | MF_DISABLED))) return;
    CloseFrom(LevelOf(popup) + 1);
    RECT wr;
    GetWindowRect(popup, &wr);
    RECT r = it->second.rows[static_cast<size_t>(row)];
    // The submenu overlaps the right edge by 2 pixels and lines up with the row's top.
    OpenPopup(item.sub, g_loop->owner, wr.right - 2, wr.top + r.top, row);
}

// Acts on a row. Invalid rows, separators and grayed or disabled items are ignored.
void Choose(HWND popup, int row) {
    auto it = PopupInfo().find(popup);
    if (it == PopupInfo().end() || !g_loop) return;
    Menu* m = MenuOf(it->second.menu);
    if (!m || row < 0 || static_cast<size_t>(row) >= m->items.size()) return;
    const Item& item = m->items[static_cast<size_t>(row)];
    if (!Selectable(item) || (item.flags & (MF_GRAYED | MF_DISABLED))) return;
    // A popup item opens its submenu instead of ending the loop.
    if (item.flags & MF_POPUP) {
        OpenSub(popup, row);
        return;
    }
    g_loop->command = static_cast<UINT>(item.id);
    g_loop->done = true;
}

// Moves the lit row by dir, wrapping and skipping separators. At most every row is tried once.
void Step(HWND popup, int dir) {
    auto it = PopupInfo().find(popup);
    if (it == PopupInfo().end()) return;
    Menu* m = MenuOf(it->second.menu);
    if (!m || m->items.empty()) return;
    int n = static_cast<int>(m->items.size());
    int row = it->second.hot;
    for (int k = 0; k < n; ++k) {
        // For example, with 4 rows and nothing lit, down gives row 0 and up gives row 3. From row
        // 3, down wraps to 0.
        row = ((row < 0 ? (dir > 0 ? -1 : 0) : row) + dir + n) % n;
        if (Selectable(m->items[static_cast<size_t>(row)])) break;
    }
    SetHot(popup, row);
}

// Window procedure of the popups. Keys and characters act on the innermost open popup, whichever
// popup received them.
LRESULT PopupProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_PAINT: PaintPopup(hwnd); return 0;
    case WM_ERASEBKGND: return 1;
    case WM_MOUSEMOVE: {
        int row = RowAt(hwnd, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
        if (row >= 0) SetHot(hwnd, row);
        return 0;
    }
    case WM_LBUTTONUP:
    case WM_RBUTTONUP: {
        int row = RowAt(hwnd, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
        Choose(hwnd, row);
        return 0;
    }
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN: {
        // Focus stays on the first popup RunLoop focused, so keys are redirected to the end of the
        // cascade.
        HWND top = g_loop && !g_loop->popups.empty() ? g_loop->popups.back() : hwnd;
        auto it = PopupInfo().find(top);
        int hot = it != PopupInfo().end() ? it->second.hot : -1;
        switch (wParam) {
        case VK_UP: Step(top, -1); break;
        case VK_DOWN: Step(top, 1); break;
        case VK_RIGHT:
            // Right opens a lit submenu. With none, it moves to the next bar title when the loop
            // belongs to the bar.
            if (it != PopupInfo().end() && hot >= 0 && GetSubMenu(it->second.menu, hot)) {
                OpenSub(top, hot);
                // A submenu opened from the keyboard lights its first item.
                if (g_loop && g_loop->popups.back() != top) Step(g_loop->popups.back(), 1);
            } else if (g_loop && g_loop->fromBar) {
                EndLoop(kNextTitle); // move along the bar
            }
            break;
        case VK_LEFT:
            if (g_loop && g_loop->popups.size() > 1)
                CloseFrom(g_loop->popups.size() - 1);
            else if (g_loop && g_loop->fromBar)
                EndLoop(kPreviousTitle);
            break;
        case VK_RETURN: Choose(top, hot); break;
        case VK_ESCAPE:
        case VK_MENU:
        case VK_F10:
            // Esc closes one cascade level first. At the bar's first level, a loop entered from
            // the keyboard goes back to the selected title; otherwise Esc, Alt and F10 cancel.
            if (g_loop && g_loop->popups.size() > 1 && wParam == VK_ESCAPE)
                CloseFrom(g_loop->popups.size() - 1);
            else if (g_loop && g_loop->fromBar && g_loop->keyboard && wParam == VK_ESCAPE)
                EndLoop(kSelectBarTitle | static_cast<UINT>(g_loop->barIndex));
            else if (g_loop)
                EndLoop(0);
            break;
        }
        return 0;
    }
    case WM_CHAR:
    case WM_SYSCHAR: {
        HWND top = g_loop && !g_loop->popups.empty() ? g_loop->popups.back() : hwnd;
        auto it = PopupInfo().find(top);
        if (it == PopupInfo().end()) return 0;
        Menu* m = MenuOf(it->second.menu);
        // Case is folded to match MnemonicOf. The first item with that mnemonic is lit and chosen,
        // so a popup item opens its submenu.
        char16_t c = static_cast<char16_t>(wParam);
        if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
        for (size_t i = 0; m && i < m->items.size(); ++i)
            if (MnemonicOf(m->items[i].text) == c) {
                SetHot(top, static_cast<int>(i));
                Choose(top, static_cast<int>(i));
                break;
            }
        return 0;
    }
    // Returning without DefWindowProcW keeps the window alive. The loop destroys it later.
    case WM_CLOSE:
        // The display closed the popup (it gave the input to another program):
        // the menu is cancelled; the loop destroys its popups.
        if (g_loop && LevelOf(hwnd) < g_loop->popups.size()) g_loop->done = true, g_loop->command = 0;
        return 0;
    // Drops the popup's layout when its window is finally destroyed.
    case WM_NCDESTROY: PopupInfo().erase(hwnd); return 0;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

// The title of the bar whose mnemonic is the character, or -1.
int MnemonicTitle(HMENU bar, WPARAM ch) {
    char16_t c = static_cast<char16_t>(ch);
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
    Menu* m = MenuOf(bar);
    for (size_t i = 0; m && i < m->items.size(); ++i)
        if (MnemonicOf(m->items[i].text) == c) return static_cast<int>(i);
    return -1;
}

// While a title of the bar is selected without its menu (after a lone Alt),
// the keys come to this window of no size, which holds the focus: the arrows
// move along the bar, Down, Up and Enter open the title's menu, a mnemonic
// opens its title's, Esc and Alt leave the bar.
LRESULT BarKeysProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
        if (!g_loop || g_loop->done) return 0;
        switch (wParam) {
        case VK_LEFT: EndLoop(kPreviousTitle); break;
        case VK_RIGHT: EndLoop(kNextTitle); break;
        case VK_UP:
        case VK_DOWN:
        case VK_RETURN: EndLoop(kOpenBarTitle | static_cast<UINT>(g_loop->barIndex)); break;
        case VK_ESCAPE:
        case VK_MENU:
        case VK_F10: EndLoop(0); break;
        }
        return 0;
    case WM_KEYUP:
    case WM_SYSKEYUP: return 0;
    case WM_CHAR:
    case WM_SYSCHAR: {
        // Characters below a space, such as the one Esc produces, are ignored. A character that
        // matches no title beeps.
        if (!g_loop || g_loop->done || wParam < 0x20) return 0;
        int title = MnemonicTitle(GetMenu(g_loop->owner), wParam);
        if (title >= 0)
            EndLoop(kOpenBarTitle | static_cast<UINT>(title));
        else
            MessageBeep(0);
        return 0;
    }
    // Not passed to DefWindowProcW, so the window is not destroyed here. RunLoop destroys it.
    case WM_CLOSE: return 0;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

// Registers both window classes once per process, on first use from any thread.
void EnsurePopupClass() {
    static std::once_flag once;
    std::call_once(once, [] {
        WNDCLASSW wc{};
        wc.style = CS_SAVEBITS;
        wc.lpfnWndProc = PopupProc;
        wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        wc.lpszClassName = u"#32768";
        RegisterClassW(&wc);
        WNDCLASSW keys{};
        keys.lpfnWndProc = BarKeysProc;
        keys.lpszClassName = u"MenuBarKeys";
        RegisterClassW(&keys);
    });
}

// Shows one popup and pushes it onto the current loop's cascade. It returns null without a loop,
// when the owner is destroyed, or when the window cannot be created.
HWND OpenPopup(HMENU menu, HWND owner, int x, int y, int itemInParent) {
    if (!g_loop) return nullptr;
    // Sent before the layout, so the owner can still change, enable or check items and have that
    // shown.
    SendMessageW(owner, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(menu), MAKELPARAM(itemInParent, 0));
    // The owner's handler may have destroyed it.
    if (!IsWindow(owner)) return nullptr;
    ShowTrace(menu, owner);
    EnsurePopupClass();
    PopupData d{menu, -1, {}, 0};
    int w = 0, h = 0;
    // The layout does not use the window, so it runs before the window exists and the size is
    // known at creation.
    LayoutPopup(nullptr, d, &w, &h);
    HWND popup =
        CreateWindowExW(0, u"#32768", nullptr, WS_POPUP, x, y, w, h, owner, nullptr, nullptr, nullptr);
    if (!popup) return nullptr;
    PopupInfo()[popup] = d;
    // Shown without activation, so the owner stays the active window.
    ShowWindow(popup, SW_SHOWNA);
    g_loop->popups.push_back(popup);
    return popup;
}

// Destroys the popups at depth level and deeper, innermost first. CloseFrom(0) closes the whole
// cascade.
void CloseFrom(size_t level) {
    if (!g_loop) return;
    while (g_loop->popups.size() > level) {
        HWND p = g_loop->popups.back();
        // Popped before DestroyWindow, so the destroy messages already see the shorter cascade.
        g_loop->popups.pop_back();
        DestroyWindow(p);
    }
}

// The title of the loop owner's menu bar under a point on the screen, or -1.
int BarTitleAt(POINT screen) {
    // Uses the owner's window rectangle and the bar rectangle from GetMenuBarItems to turn a
    // screen point into bar coordinates.
    RECT bar;
    std::vector<MenuBarItem> items;
    auto w = g_loop ? Find(g_loop->owner) : nullptr;
    if (!w || !GetMenuBarItems(g_loop->owner, &bar, &items)) return -1;
    // For example, a window at (100,50) with its bar at (4,30) turns screen point (150,90) into
    // (46,10).
    POINT p{screen.x - w->rect.left - bar.left, screen.y - w->rect.top - bar.top};
    for (size_t i = 0; i < items.size(); ++i)
        if (PtInRect(&items[i].rect, p)) return static_cast<int>(i);
    return -1;
}

// Whether a title of the loop owner's bar has a menu that can open.
bool TitleOpens(int title) {
    // Needs a running loop. A title with a grayed menu does not open.
    HMENU bar = GetMenu(g_loop->owner);
    return GetSubMenu(bar, title) &&
           !(GetMenuState(bar, static_cast<UINT>(title), MF_BYPOSITION) & MF_GRAYED);
}

// A press outside the popups: on the open title it closes the menu, on
// another title of the bar (or on any, while a title is only selected) it
// opens that one, anywhere else it cancels.
void PressOutside(POINT screen) {
    // Without a bar, for example during TrackPopupMenu, every outside press cancels.
    int title = g_loop->fromBar ? BarTitleAt(screen) : -1;
    // For example, with title 1 open, a press on title 1 cancels, and a press on title 2 gives
    // kOpenBarTitle|2. With title 1 only selected, a press on title 1 opens it.
    bool open = title >= 0 && (title != g_loop->barIndex || g_loop->popups.empty());
    EndLoop(open ? kOpenBarTitle | static_cast<UINT>(title) : 0);
}

// The pointer moved outside the popups: over another title of the bar that
// has a menu it opens that menu in place of the open one, as a desktop's
// menu bar does; over any other title, while a title is only selected, it
// selects that one.
void HoverOutside(POINT screen) {
    if (!g_loop->fromBar || g_loop->done) return;
    int title = BarTitleAt(screen);
    if (title < 0 || title == g_loop->barIndex) return;
    // With a title only selected, any other title is selected. With a menu open, only a title
    // whose menu can open is switched to.
    if (g_loop->popups.empty())
        EndLoop(kSelectBarTitle | static_cast<UINT>(title));
    else if (TitleOpens(title))
        EndLoop(kOpenBarTitle | static_cast<UINT>(title));
}

// Runs one popup's loop, its first item lit when asked, or with no menu the
// loop of a title of the bar only selected; the chosen command, 0 when
// cancelled, or one of the commands that go on at another title.
UINT RunLoop(HMENU menu, HWND owner, int x, int y, bool fromBar, int barIndex, bool keyboard,
             bool lightFirst = false) {
    // The loop's state lives on this stack frame. g_loop points at it until the function returns,
    // and the outer loop's pointer is restored at the end.
    Loop loop;
    loop.owner = owner;
    loop.fromBar = fromBar;
    loop.barIndex = barIndex;
    loop.keyboard = keyboard;
    Loop* saved = g_loop;
    g_loop = &loop;
    // The focused window is remembered, since the popup or the keys window takes the focus for the
    // whole loop.
    HWND focus = GetFocus();
    HWND popup = nullptr;
    if (menu) {
        popup = OpenPopup(menu, owner, x, y, fromBar ? barIndex : 0);
        // A menu opened from the keyboard lights its first item, so Enter
        // chooses it and the arrows go on from it.
        if (popup && lightFirst) Step(popup, 1);
    } else {
        EnsurePopupClass();
        popup = CreateWindowExW(0, u"MenuBarKeys", nullptr, WS_POPUP, 0, 0, 0, 0, owner, nullptr, nullptr,
                                nullptr);
    }
    if (!popup) {
        g_loop = saved;
        return 0;
    }
    // Keys from here on go to PopupProc, or to BarKeysProc when only a title is selected.
    SetFocus(popup);
    // The hook sees the same item list as the trace. A true return ends the loop before any
    // message is processed.
    if (g_answerHook) {
        // A title only selected shows the bar itself.
        HMENU showing = menu ? menu : GetMenu(owner);
        ShownMenu shown{showing, owner, {}};
        if (Menu* m = MenuOf(showing))
            for (const Item& it : m->items)
                shown.items.push_back(ShownMenuItem{
                    (it.flags & MF_POPUP) ? static_cast<UINT>(-1) : static_cast<UINT>(it.id),
                    static_cast<UINT>(it.flags & (kStateBits | MF_SEPARATOR | MF_POPUP)), it.text});
        UINT cmd = 0;
        if (g_answerHook(shown, &cmd)) {
            // An answer names a command of this popup or its submenus; a
            // disabled one is refused as a click on it would be.
            Item* it = cmd ? FindItem(showing, cmd, MF_BYCOMMAND) : nullptr;
            loop.command = it && !(it->flags & (MF_GRAYED | MF_DISABLED)) ? cmd : 0;
            loop.done = true;
        }
    }
    while (!loop.done) {
        MSG m;
        if (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
            // WM_QUIT is posted again so the caller's own message loop still sees it after the
            // menu closes.
            if (m.message == WM_QUIT) {
                PostQuitMessage(static_cast<int>(m.wParam));
                break;
            }
            // Thread messages of WM_NULL are dropped without dispatch.
            if (m.message == WM_NULL && !m.hwnd) continue;
            TranslateMessage(&m);
            DispatchMessageW(&m);
            continue;
        }
        // The loop also ends when the owner is gone or the backend is shut down, since no input
        // could end it.
        if (!IsWindow(owner)) break;
        if (!GetBackend()) break;
        WaitForEvents();
    }
    // Destroys all popups. The keys window is not in the cascade, so it is destroyed separately.
    CloseFrom(0);
    if (!menu && IsWindow(popup)) DestroyWindow(popup);
    g_loop = saved;
    // Focus goes back to the window that had it, if it still exists.
    if (IsWindow(focus)) SetFocus(focus);
    return loop.command;
}

} // namespace

// Returns the previous hook, so a caller can restore it.
MenuAnswerHook SetMenuAnswerHook(MenuAnswerHook hook) {
    return std::exchange(g_answerHook, hook);
}
// Passing null stops the recording.
void SetMenuTrace(std::vector<ShownMenu>* trace) {
    g_menuTrace = trace;
}
// False once the loop is marked done, even before RunLoop has returned.
bool MenuLoopRunning() {
    return g_loop && !g_loop->done;
}

int MenuBarHeight() {
    return kBarHeight;
}

// The owner hears that the menu is closed (no item selected) and that the loop ended.
static void EndLoopMessages(HWND owner, bool popup) {
    // WM_MENUSELECT with 0xFFFF flags and a null menu means the menu closed. The second send is
    // checked again because the first handler may destroy the owner.
    if (!IsWindow(owner)) return;
    SendMessageW(owner, WM_MENUSELECT, MAKEWPARAM(0, 0xFFFF), 0);
    if (IsWindow(owner)) SendMessageW(owner, WM_EXITMENULOOP, popup ? TRUE : FALSE, 0);
}

// Mouse input during a loop. It returns true whenever a loop runs, so the caller delivers the
// event nowhere else.
bool MenuLoopMouse(POINT screen, UINT msg, WPARAM keys) {
    if (!g_loop) return false;
    // The innermost popup under the point takes it, in its own coordinates.
    for (auto it = g_loop->popups.rbegin(); it != g_loop->popups.rend(); ++it) {
        RECT r;
        if (!GetWindowRect(*it, &r) || !PtInRect(&r, screen)) continue;
        HWND popup = *it;
        POINT p = screen;
        ScreenToClient(popup, &p);
        SendMessageW(popup, msg, keys, MAKELPARAM(p.x, p.y));
        return true;
    }
    // Only moves and presses matter outside the popups. Button releases outside are dropped.
    if (msg == WM_MOUSEMOVE)
        HoverOutside(screen);
    else if (msg == WM_LBUTTONDOWN || msg == WM_RBUTTONDOWN || msg == WM_MBUTTONDOWN ||
             msg == WM_LBUTTONDBLCLK || msg == WM_RBUTTONDBLCLK || msg == WM_MBUTTONDBLCLK)
        PressOutside(screen);
    return true;
}

void CancelMenuLoop() {
    if (g_loop) g_loop->done = true, g_loop->command = 0;
}

// Only top-level windows with a menu have a bar. The bar lies directly above the client area, and
// title rectangles are relative to the bar.
bool GetMenuBarItems(HWND hwnd, RECT* bar, std::vector<MenuBarItem>* items) {
    auto w = Find(hwnd);
    if (!w || w->parent || !w->menu) return false;
    Menu* m = MenuOf(w->menu);
    if (!m) return false;
    *bar = RECT{w->client.left, w->client.top - kBarHeight, w->client.right, w->client.top};
    items->clear();
    TextMeasure tm;
    int x = 0;
    for (size_t i = 0; i < m->items.size(); ++i) {
        const Item& it = m->items[i];
        // Each title is its text width plus 16. For example, a 20-pixel "File" is 36 wide and the
        // next title starts at 36.
        int width = tm.Width(StripMnemonic(it.text)) + 16;
        items->push_back(MenuBarItem{it.text, RECT{x, 0, x + width, kBarHeight},
                                     (it.flags & (MF_GRAYED | MF_DISABLED)) != 0,
                                     g_hotBarWindow == hwnd && g_hotBarItem == static_cast<int>(i)});
        x += width;
    }
    return true;
}

// The bar's loop from a title: its menu open, or the title only selected
// (a lone Alt). The arrows, a hover and a click go on at another title; a
// title stepped onto with the arrows while the menus are open shows its
// menu, or is only selected when it has none.
static void RunMenuBar(HWND hwnd, int position, bool open, bool keyboard) {
    // Runs title after title until a command is chosen or the loop is cancelled. The chosen
    // command is then posted as WM_COMMAND.
    HMENU bar = GetMenu(hwnd);
    // Refused while any menu loop is running, so loops never nest through the bar.
    if (!bar || g_loop) return;
    SendMessageW(hwnd, WM_ENTERMENULOOP, FALSE, 0);
    if (!IsWindow(hwnd)) return;
    SendMessageW(hwnd, WM_INITMENU, reinterpret_cast<WPARAM>(bar), 0);
    int n = GetMenuItemCount(bar);
    UINT chosen = 0;
    bool stepped = false;
    while (IsWindow(hwnd) && position >= 0 && position < n) {
        std::vector<MenuBarItem> items;
        RECT barRect;
        if (!GetMenuBarItems(hwnd, &barRect, &items)) break;
        HMENU sub = GetSubMenu(bar, position);
        // The menu drops only when asked to open, and only if the title has a submenu and is not
        // grayed.
        bool drop = open && sub && !items[static_cast<size_t>(position)].grayed;
        // A click, or Enter, on a title without a menu opens nothing.
        if (open && !drop && !stepped) break;
        g_hotBarWindow = hwnd, g_hotBarItem = position;
        DrawMenuBar(hwnd);
        // The menu opens below the title's left edge, in screen coordinates.
        POINT p{barRect.left + items[static_cast<size_t>(position)].rect.left, barRect.bottom};
        auto w = Find(hwnd);
        p.x += w->rect.left, p.y += w->rect.top;
        // Opened from the keyboard, or stepped onto with the arrows, the
        // menu lights its first item.
        UINT cmd =
            RunLoop(drop ? sub : nullptr, hwnd, p.x, p.y, true, position, keyboard, keyboard || stepped);
        g_hotBarWindow = nullptr, g_hotBarItem = -1;
        if (IsWindow(hwnd)) DrawMenuBar(hwnd);
        // open is kept while stepping, so stepping keeps the menus open, or keeps the titles only
        // selected.
        stepped = cmd == kNextTitle || cmd == kPreviousTitle;
        if (stepped) {
            // Wraps at both ends. For example, with 3 titles, previous from 0 gives 2 and next
            // from 2 gives 0.
            position = (position + (cmd == kNextTitle ? 1 : n - 1)) % n;
            continue;
        }
        // The masks compare the high bits only. kNextTitle and kPreviousTitle were handled before,
        // since their masked value matches neither.
        if ((cmd & ~0xFFFFu) == kOpenBarTitle || (cmd & ~0xFFFFu) == kSelectBarTitle) {
            open = (cmd & ~0xFFFFu) == kOpenBarTitle;
            position = static_cast<int>(cmd & 0xFFFF);
            continue;
        }
        chosen = cmd;
        break;
    }
    EndLoopMessages(hwnd, false);
    // Posted rather than sent, so the command is handled after the loop and its messages have
    // ended.
    if (chosen && IsWindow(hwnd)) PostMessageW(hwnd, WM_COMMAND, MAKEWPARAM(chosen, 0), 0);
}

// Opens a title's menu as if from the keyboard, with its first item lit.
void OpenMenuBarPopup(HWND hwnd, int position) {
    RunMenuBar(hwnd, position, true, true);
}

// Receives a press on the bar, in bar coordinates.
void MenuBarClick(HWND hwnd, int x, int y) {
    if (g_loop) {
        // The bar's own click while its menu is open (the display gave it to the window).
        auto w = Find(hwnd);
        RECT bar;
        std::vector<MenuBarItem> items;
        // While a loop runs, the press is converted to the screen and handled like any press
        // during the loop. On a bar title it ends up in PressOutside.
        if (w && GetMenuBarItems(hwnd, &bar, &items))
            MenuLoopMouse(POINT{w->rect.left + bar.left + x, w->rect.top + bar.top + y}, WM_LBUTTONDOWN,
                          MK_LBUTTON);
        return;
    }
    // A press on the bar of a window that is not active activates it first.
    if (!IsWindow(hwnd) || !MouseActivate(hwnd, HTMENU, WM_NCLBUTTONDOWN)) return;
    RECT bar;
    std::vector<MenuBarItem> items;
    if (!GetMenuBarItems(hwnd, &bar, &items)) return;
    POINT p{x, y};
    for (size_t i = 0; i < items.size(); ++i)
        if (PtInRect(&items[i].rect, p)) {
            RunMenuBar(hwnd, static_cast<int>(i), true, false);
            return;
        }
}

// The menu bar's keys, from DefWindowProc: Alt+mnemonic opens its title's
// menu, F10 the first one, and a lone Alt selects the first title.
bool MenuBarKey(HWND hwnd, UINT msg, WPARAM wParam) {
    // The keys act on the root window's bar, so a child with the focus still reaches it.
    HWND top = GetAncestor(hwnd, GA_ROOT);
    HMENU bar = top ? GetMenu(top) : nullptr;
    if (!bar) return false;
    if (msg == WM_SYSCHAR) {
        // A mnemonic that matches no title beeps but is still reported as handled.
        int title = MnemonicTitle(bar, wParam);
        if (title >= 0)
            RunMenuBar(top, title, true, true);
        else
            MessageBeep(0);
        return true;
    }
    if (msg == WM_SYSKEYDOWN && wParam == VK_F10) {
        RunMenuBar(top, 0, true, true);
        return true;
    }
    // The bar is entered on Alt's release, with the first title selected and no menu open.
    if (msg == WM_SYSKEYUP && wParam == VK_MENU) {
        RunMenuBar(top, 0, false, true);
        return true;
    }
    return false;
}

} // namespace win32bk

// Child windows cannot have a menu. The relayout moves the client area for the bar's height.
BOOL SetMenu(HWND hwnd, HMENU menu) {
    auto w = Find(hwnd);
    if (!w || w->parent) return FALSE;
    w->menu = menu;
    win32bk::RelayoutWindow(hwnd);
    return TRUE;
}

// Null for child windows and for windows without a menu.
HMENU GetMenu(HWND hwnd) {
    auto w = Find(hwnd);
    return w && !w->parent ? w->menu : nullptr;
}

// Asks the backend to repaint the bar, which reads the titles through GetMenuBarItems.
BOOL DrawMenuBar(HWND hwnd) {
    auto w = Find(hwnd);
    if (!w) return FALSE;
    if (Backend* b = GetBackend()) b->HostRedrawMenuBar(hwnd);
    return TRUE;
}

// Blocks until the menu closes. It is refused while another menu loop runs or for an invalid menu
// or owner.
BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int, HWND owner, LPCRECT) {
    if (!IsMenu(menu) || !IsWindow(owner) || g_loop) return FALSE;
    SendMessageW(owner, WM_ENTERMENULOOP, TRUE, 0);
    if (!IsWindow(owner)) return FALSE;
    UINT cmd = RunLoop(menu, owner, x, y, false, -1, false);
    EndLoopMessages(owner, true);
    // With TPM_RETURNCMD the command, 0 when cancelled, is returned and nothing is posted.
    if (flags & TPM_RETURNCMD) return static_cast<BOOL>(cmd);
    // Otherwise a chosen command is posted to the owner unless TPM_NONOTIFY is set.
    if (cmd && !(flags & TPM_NONOTIFY) && IsWindow(owner))
        PostMessageW(owner, WM_COMMAND, MAKEWPARAM(cmd, 0), 0);
    return TRUE;
}

// The extra parameters are ignored.
BOOL TrackPopupMenuEx(HMENU menu, UINT flags, int x, int y, HWND owner, LPVOID) {
    return TrackPopupMenu(menu, flags, x, y, 0, owner, nullptr);
}

// Cancels the running menu, which closes when its loop next checks done. Returns FALSE when no
// menu is open.
BOOL EndMenu() {
    if (!g_loop) return FALSE;
    g_loop->done = true;
    g_loop->command = 0;
    return TRUE;
}
