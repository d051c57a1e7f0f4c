// The dialog stand-in: modeless dialogs built from a template description, the
// dialog procedure with its result slot and default processing, and the built-in
// button, static and list box controls.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/window.h"

namespace ovra {

using DLGPROC = INT_PTR (*)(HWND, UINT, WPARAM, LPARAM);
// Returns TRUE when it handled the message; the message's result is then the
// DWLP_MSGRESULT slot (for WM_INITDIALOG the returned value itself).
using DialogProcedure = std::function<INT_PTR(HWND, UINT, WPARAM, LPARAM)>;

inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;

// Dialog styles.
inline constexpr DWORD DS_ABSALIGN = 0x0001;
inline constexpr DWORD DS_SYSMODAL = 0x0002;
inline constexpr DWORD DS_3DLOOK = 0x0004;
inline constexpr DWORD DS_FIXEDSYS = 0x0008;
inline constexpr DWORD DS_NOFAILCREATE = 0x0010;
inline constexpr DWORD DS_LOCALEDIT = 0x0020;
inline constexpr DWORD DS_SETFONT = 0x0040;
inline constexpr DWORD DS_MODALFRAME = 0x0080;
inline constexpr DWORD DS_NOIDLEMSG = 0x0100;
inline constexpr DWORD DS_SETFOREGROUND = 0x0200;
inline constexpr DWORD DS_CONTROL = 0x0400;
inline constexpr DWORD DS_CENTER = 0x0800;
inline constexpr DWORD DS_CENTERMOUSE = 0x1000;
inline constexpr DWORD DS_CONTEXTHELP = 0x2000;
inline constexpr DWORD DS_SHELLFONT = DS_SETFONT | DS_FIXEDSYS;

// Control styles.
inline constexpr DWORD BS_PUSHBUTTON = 0x0000;
inline constexpr DWORD BS_DEFPUSHBUTTON = 0x0001;
inline constexpr DWORD BS_CHECKBOX = 0x0002;
inline constexpr DWORD BS_AUTOCHECKBOX = 0x0003;
inline constexpr DWORD BS_GROUPBOX = 0x0007;
inline constexpr DWORD SS_LEFT = 0x0000;
inline constexpr DWORD SS_CENTER = 0x0001;
inline constexpr DWORD SS_RIGHT = 0x0002;
inline constexpr DWORD LBS_NOTIFY = 0x0001;
inline constexpr DWORD LBS_SORT = 0x0002;
inline constexpr DWORD LBS_NOREDRAW = 0x0004;
inline constexpr DWORD LBS_MULTIPLESEL = 0x0008;
inline constexpr DWORD LBS_HASSTRINGS = 0x0040;
inline constexpr DWORD LBS_USETABSTOPS = 0x0080;
inline constexpr DWORD LBS_NOINTEGRALHEIGHT = 0x0100;
inline constexpr DWORD LBS_WANTKEYBOARDINPUT = 0x0400;
inline constexpr DWORD LBS_EXTENDEDSEL = 0x0800;
inline constexpr DWORD LBS_DISABLENOSCROLL = 0x1000;
inline constexpr DWORD LBS_NOSEL = 0x4000;

// Button messages and notifications.
inline constexpr UINT BM_CLICK = 0x00F5;
inline constexpr WORD BN_CLICKED = 0;

// List box messages. Strings are UTF-8: LB_ADDSTRING/LB_INSERTSTRING take a
// const char* in lParam, LB_GETTEXT fills the char buffer in lParam, which must hold
// LB_GETTEXTLEN + 1 bytes, and returns the length.
inline constexpr UINT LB_ADDSTRING = 0x0180;
inline constexpr UINT LB_INSERTSTRING = 0x0181;
inline constexpr UINT LB_DELETESTRING = 0x0182;
inline constexpr UINT LB_RESETCONTENT = 0x0184;
inline constexpr UINT LB_GETTEXT = 0x0189;
inline constexpr UINT LB_GETTEXTLEN = 0x018A;
inline constexpr UINT LB_GETCOUNT = 0x018B;
inline constexpr LRESULT LB_OKAY = 0;
inline constexpr LRESULT LB_ERR = -1;
inline constexpr LRESULT LB_ERRSPACE = -2;

// Dialog slots of GetWindowLongPtr / SetWindowLongPtr.
inline constexpr int DWLP_MSGRESULT = 0;
inline constexpr int DWLP_DLGPROC = static_cast<int>(sizeof(LRESULT));
inline constexpr int DWLP_USER = DWLP_DLGPROC + static_cast<int>(sizeof(DLGPROC));

// The class name dialog windows get.
inline constexpr const char* kDialogClassName = "#32770";

// One control of a dialog; positions and sizes in dialog units.
struct DialogItemTemplate {
  std::string class_name;  // "button", "static", "listbox", ...
  int id = 0;
  short x = 0;
  short y = 0;
  short cx = 0;
  short cy = 0;
  DWORD style = 0;
  std::string text;
  DWORD ex_style = 0;
};

struct DialogTemplate {
  DWORD style = 0;
  DWORD ex_style = 0;
  short x = 0;
  short y = 0;
  short cx = 0;
  short cy = 0;
  std::string caption;
  std::string font_name;  // used with DS_SETFONT
  WORD font_size = 0;
  std::vector<DialogItemTemplate> items;
};

struct DialogFont {
  std::string name;
  WORD size = 0;
  friend bool operator==(const DialogFont&, const DialogFont&) = default;
};

// Creates a modeless dialog on the calling thread: the dialog window with the
// template's style (hidden until after initialisation even with WS_VISIBLE), its
// items in template order as child windows, then sends WM_INITDIALOG (wParam: the
// first visible, enabled WS_TABSTOP item; lParam: init_param) before returning.
// A template with WS_VISIBLE is shown afterwards. Null when creation fails or the
// procedure destroyed the dialog during initialisation.
HWND CreateDialogIndirectParam(const DialogTemplate& dialog_template, HWND parent,
                               DialogProcedure procedure, LPARAM init_param);

// What a dialog does with a message its procedure did not handle: WM_CLOSE posts
// WM_COMMAND IDCANCEL (BN_CLICKED), painting messages give 0, the rest goes to
// DefWindowProc except WM_CLOSE's destruction.
LRESULT DefDlgProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);

// The font a dialog was created with (DS_SETFONT), if any.
std::optional<DialogFont> GetDialogFont(HWND dialog);

// The lines of a list box, read directly (from any thread); empty for other windows.
std::vector<std::string> ListBoxLines(HWND list_box);

}  // namespace ovra
