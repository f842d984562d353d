// Thin wrappers of the common controls that the plug-in's windows drive: each call is one message
// or one function of the system, in its 8-bit form, so that every window drives a control the
// same way.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <memory>
#include <string>
#include <type_traits>

namespace brsm {

// GDI objects and image lists owned by a window: freed with it.
struct GdiObjectDeleter {
  void operator()(void* object) const { DeleteObject(static_cast<HGDIOBJ>(object)); }
};
using FontHandle = std::unique_ptr<std::remove_pointer_t<HFONT>, GdiObjectDeleter>;
using BitmapHandle = std::unique_ptr<std::remove_pointer_t<HBITMAP>, GdiObjectDeleter>;

struct ImageListDeleter {
  void operator()(HIMAGELIST list) const { ImageList_Destroy(list); }
};
using ImageListHandle = std::unique_ptr<std::remove_pointer_t<HIMAGELIST>, ImageListDeleter>;

// "MS Sans Serif", regular, `height` pixels from the top of a capital to the bottom of a
// descender, in the system's default character set; pitchAndFamily guides the font mapper where
// the face is missing.
inline FontHandle SansSerifFont(int height, BYTE pitchAndFamily) {
  return FontHandle(CreateFontA(-height, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                                OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                                pitchAndFamily, "MS Sans Serif"));
}

// Sets a window's font without redrawing it.
inline void SetFont(HWND window, HFONT font) {
  SendMessageA(window, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
}

// Adds the bitmap resource `name` of module, sized to the list's pictures, transparent where it
// has the colour mask; false when it cannot be loaded.
inline bool AddMaskedBitmap(HIMAGELIST list, HINSTANCE module, const char* name, int size,
                            COLORREF mask) {
  BitmapHandle bitmap(static_cast<HBITMAP>(
      LoadImageA(module, name, IMAGE_BITMAP, size, size, LR_CREATEDIBSECTION)));
  return bitmap && ImageList_AddMasked(list, bitmap.get(), mask) >= 0;
}

class ListView {
 public:
  explicit ListView(HWND hwnd = nullptr) : hwnd_(hwnd) {}
  HWND Hwnd() const { return hwnd_; }

  // Turns the extended styles given on; the others stay as they are.
  void AddExtendedStyle(DWORD style) {
    SendMessageA(hwnd_, LVM_SETEXTENDEDLISTVIEWSTYLE, style, style);
  }
  void SetBkColor(COLORREF color) { SendMessageA(hwnd_, LVM_SETBKCOLOR, 0, color); }
  void SetImageList(HIMAGELIST list, int which) {
    SendMessageA(hwnd_, LVM_SETIMAGELIST, which, reinterpret_cast<LPARAM>(list));
  }
  void InsertColumn(int at, const char* title, int width, int format) {
    LVCOLUMNA col = {};
    col.mask = LVCF_WIDTH | LVCF_FMT | LVCF_TEXT;
    col.fmt = format;
    col.cx = width;
    col.pszText = const_cast<char*>(title);
    SendMessageA(hwnd_, LVM_INSERTCOLUMNA, at, reinterpret_cast<LPARAM>(&col));
  }
  // Inserts a row with the text of its first column; where it went, or -1.
  int InsertItem(int at, const std::string& text) {
    LVITEMA item = {};
    item.mask = LVIF_TEXT;
    item.iItem = at;
    item.pszText = const_cast<char*>(text.c_str());
    return static_cast<int>(SendMessageA(hwnd_, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item)));
  }
  void SetItemText(int row, int column, const std::string& text) {
    LVITEMA item = {};
    item.iSubItem = column;
    item.pszText = const_cast<char*>(text.c_str());
    SendMessageA(hwnd_, LVM_SETITEMTEXTA, row, reinterpret_cast<LPARAM>(&item));
  }
  void DeleteAllItems() { SendMessageA(hwnd_, LVM_DELETEALLITEMS, 0, 0); }
  int ItemCount() const { return static_cast<int>(SendMessageA(hwnd_, LVM_GETITEMCOUNT, 0, 0)); }
  // The first selected row, or -1.
  int FirstSelected() const {
    return static_cast<int>(
        SendMessageA(hwnd_, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
  }
  // The number of rows of a virtual list (LVS_OWNERDATA), with LVSICF_* flags.
  void SetItemCount(int count, DWORD flags) {
    SendMessageA(hwnd_, LVM_SETITEMCOUNT, count, flags);
  }
  void EnsureVisible(int row) { SendMessageA(hwnd_, LVM_ENSUREVISIBLE, row, FALSE); }
  void RedrawItems(int first, int last) { SendMessageA(hwnd_, LVM_REDRAWITEMS, first, last); }
  // While off, the list does not draw its changes.
  void SetRedraw(bool on) { SendMessageA(hwnd_, WM_SETREDRAW, on, 0); }

 private:
  HWND hwnd_;
};

class StatusBar {
 public:
  explicit StatusBar(HWND hwnd = nullptr) : hwnd_(hwnd) {}
  // The right edges of the panels; -1 for one that takes the rest of the bar.
  void SetParts(int count, const int* rightEdges) {
    SendMessageA(hwnd_, SB_SETPARTS, count, reinterpret_cast<LPARAM>(rightEdges));
  }
  void SetText(int panel, const std::string& text) {
    SendMessageA(hwnd_, SB_SETTEXTA, panel, reinterpret_cast<LPARAM>(text.c_str()));
  }

 private:
  HWND hwnd_;
};

// A tooltip window's tools: controls of `owner` identified by their handles, shown by the tooltip
// itself as the mouse rests on them.
class ToolTip {
 public:
  explicit ToolTip(HWND hwnd = nullptr) : hwnd_(hwnd) {}
  explicit operator bool() const { return hwnd_ != nullptr; }
  void AddTool(HWND owner, HWND control, const char* text) { Tool(TTM_ADDTOOLA, owner, control, text); }
  void UpdateTipText(HWND owner, HWND control, const char* text) {
    Tool(TTM_UPDATETIPTEXTA, owner, control, text);
  }
  void SetMaxTipWidth(int width) { SendMessageA(hwnd_, TTM_SETMAXTIPWIDTH, 0, width); }

 private:
  void Tool(UINT msg, HWND owner, HWND control, const char* text) {
    TTTOOLINFOA tool = {};
    tool.cbSize = sizeof tool;
    tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    tool.hwnd = owner;
    tool.uId = reinterpret_cast<UINT_PTR>(control);
    tool.lpszText = const_cast<char*>(text);
    SendMessageA(hwnd_, msg, 0, reinterpret_cast<LPARAM>(&tool));
  }

  HWND hwnd_;
};

}  // namespace brsm
