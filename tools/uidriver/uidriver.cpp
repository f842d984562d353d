// uidriver: finds windows and message boxes the way a user sees them (by caption and text), reads
// them and presses their buttons. Used by the end-to-end tests; handy by hand too.
#include <windows.h>

#include <commctrl.h>
#include <fcntl.h>
#include <shlobj.h>
#include <io.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Runs one command per process: main reads the options into an Args, passes it to the matching Cmd
// function and returns that function's exit code. The commands other than list and browse poll
// with WaitFor until a top-level window fits the Query, then work on its handle; browse polls
// FindBrowser instead. Text and clicks go through window messages, sent with a time limit where a
// hung owner must not block, and posted where the effect may open a modal box. Messages that carry
// pointers need memory in the owner's process, which RemoteBuffer and RemoteMemory provide and
// free. Nothing is kept between runs.
const char kUsage[] =
    "Usage:\n"
    "  uidriver wait --caption TEXT [--class CLASS] [--text-contains TEXT] [--timeout SECONDS]\n"
    "                [--press ok|yes|no|cancel|abort|retry|ignore|ID | --close]\n"
    "      Waits for a visible top-level window with exactly that caption (and class, and text\n"
    "      containing TEXT, when given; message boxes have class \"#32770\"). Prints one line\n"
    "      CAPTION<TAB>TEXT, where TEXT is the message-box text (static control id 0xFFFF) or\n"
    "      else the window's own text. With --press it clicks the button of that id (BM_CLICK),\n"
    "      with --close it sends the close command (SC_CLOSE); either way it then waits until the\n"
    "      window is gone or hidden.\n"
    "  uidriver list [--all]\n"
    "      One line per visible top-level window (--all: hidden ones too):\n"
    "      HWND<TAB>CLASS<TAB>CAPTION[<TAB>BOX TEXT]   (box text only for class #32770).\n"
    "  uidriver info --caption TEXT [--class CLASS] [--timeout SECONDS]\n"
    "      Describes the window (visible or hidden), one fact per line, fields separated by TAB:\n"
    "        window  hwnd=H class=C caption=T\n"
    "        visible 0|1\n"
    "        style   0xSTYLE 0xEXSTYLE NAMES...   (e.g. WS_EX_TOPMOST WS_EX_TOOLWINDOW)\n"
    "        rect    X Y W H                      (window on the screen)\n"
    "        client  W H\n"
    "        screen  W H\n"
    "        child   hwnd=H parent=P class=C id=N enabled=0|1 visible=0|1 style=0xS\n"
    "                rect=X,Y,W,H local=X,Y,W,H text=T\n"
    "      A child's rect is relative to the window's client area, local to its parent's.\n"
    "  uidriver click --caption TEXT (--button TEXT | --id ID) [--when-enabled] [--class CLASS]\n"
    "                 [--timeout SECONDS]\n"
    "      Clicks (BM_CLICK, posted) the enabled child control with exactly that text or id,\n"
    "      e.g. --button \"&Add Song\". Does not wait for what the click starts. With\n"
    "      --when-enabled a disabled control is watched (after a line \"waiting\") until it\n"
    "      is enabled, within the timeout, and clicked at once, as a user who presses it the\n"
    "      moment it comes on.\n"
    "  uidriver items --caption TEXT --id ID [--timeout SECONDS]\n"
    "      The rows of a list view (one line per row: its columns separated by TAB, then\n"
    "      TAB and \"selected\" for a selected row) or the panels of a status bar (one line per\n"
    "      panel) with that control id, read through the owner's memory.\n"
    "  uidriver select --caption TEXT --id ID --row N [--timeout SECONDS]\n"
    "      Selects and focuses row N (from 0) of a list view; -1 clears the selection.\n"
    "  uidriver key --caption TEXT (--vk N | --alt LETTER) [--class CLASS] [--timeout SECONDS]\n"
    "      Posts a key press to the window's focused control (or the window): the virtual key N\n"
    "      (e.g. 13 for Enter) down and up, or LETTER with Alt held (an access key).\n"
    "  uidriver capture --caption TEXT --out FILE [--class CLASS] [--timeout SECONDS]\n"
    "      Writes what the visible window shows in its client area into FILE, a 24-bit BMP.\n"
    "  uidriver send --caption TEXT --msg N [--wparam N] [--lparam N] [--class CLASS]\n"
    "      Sends a message to the visible window and prints the result once it is handled,\n"
    "      e.g. --msg 0x112 --wparam 0xF030 (WM_SYSCOMMAND, SC_MAXIMIZE). Exit 1 when the\n"
    "      window has not handled it within the timeout.\n"
    "  uidriver rows --caption TEXT [--class CLASS] [--timeout SECONDS]\n"
    "      Reads the window's first list view (visible or hidden), one line per fact:\n"
    "        list    count=N enabled=0|1\n"
    "        row     index=I image=N selected=0|1 text=T (the text of column 1)\n"
    "  uidriver dblclick --caption TEXT --row N [--class CLASS] [--timeout SECONDS]\n"
    "      Selects row N (0-based) of the window's first list view alone and double-clicks it\n"
    "      (posted). Does not wait for what the double-click starts.\n"
    "\n"
    "Texts are printed in the ANSI code page with \\ \\r \\n \\t escaped as \\\\ \\r \\n \\t.\n"
    "Every --caption TEXT may be given as --caption-prefix TEXT: the caption starts with TEXT.\n"
    "The timeout defaults to 10 seconds; windows are polled every 20 ms.\n"
    "Exit codes: 0 done, 1 window not found (or not gone) in time (the top-level windows are\n"
    "then listed on stderr), 2 usage, 3 the button is missing or disabled, 4 see browse.\n";

// Pause between two looks at the desktop. CmdClick divides it by four, to 5 ms, while it watches a
// disabled button.
const DWORD kPollMs = 20;
// Limit for one sent message, not for a whole command: ControlText sends two messages, so an owner
// that does not answer can cost it more than one such wait.
const UINT kSendTimeoutMs = 2000;

// Returns the exit code for wrong usage, so that callers can write return Usage(...). A null
// reason prints the usage text alone.
int Usage(const char* why) {
  if (why) std::fprintf(stderr, "uidriver: %s\n", why);
  std::fputs(kUsage, stderr);
  return 2;
}

// Works in one pass over the input, so a backslash it adds is not escaped again. A caption holding
// a real tab comes out as backslash and t and cannot be taken for the tab between two fields.
std::string Escape(const std::string& s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\r': out += "\\r"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      default: out += c;
    }
  }
  return out;
}

// Goes through UINT_PTR, so a handle prints in the same form from a 32-bit and a 64-bit build.
std::string Hex(const void* p) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "0x%llx", (unsigned long long)(UINT_PTR)p);
  return buf;
}

// Gives an empty string when the window is already gone, because the buffer starts empty and a
// failed call leaves no name in it.
std::string ClassOf(HWND hwnd) {
  char buf[256] = "";
  GetClassNameA(hwnd, buf, sizeof buf);
  return buf;
}

// A top-level window's caption: read from the system, never by a message, so a hung owner
// cannot block us.
std::string CaptionOf(HWND hwnd) {
  // Captions longer than 1023 characters are cut here, and FindTopLevel compares the cut text.
  char buf[1024] = "";
  GetWindowTextA(hwnd, buf, sizeof buf);
  return buf;
}

// A control's text, possibly in another process: asked by WM_GETTEXT with a time limit.
std::string ControlText(HWND hwnd) {
  // The system copies WM_GETTEXT data between processes, so a local buffer is enough here, unlike
  // for the list view messages. If either message fails or times out, the text the system holds
  // for the window is used instead.
  DWORD_PTR len = 0;
  if (!SendMessageTimeoutA(hwnd, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, kSendTimeoutMs, &len))
    return CaptionOf(hwnd);
  // Zero-filled and larger than the reported length, so the text still ends properly when the
  // control writes nothing or grows between the two messages.
  std::vector<char> buf(len + 2, '\0');
  DWORD_PTR got = 0;
  if (!SendMessageTimeoutA(hwnd, WM_GETTEXT, buf.size(), (LPARAM)buf.data(), SMTO_ABORTIFHUNG,
                           kSendTimeoutMs, &got))
    return CaptionOf(hwnd);
  return std::string(buf.data());
}

// This is the class of dialogs in general, so other dialogs pass as well as message boxes;
// FindBrowser relies on that.
bool IsBox(HWND hwnd) { return ClassOf(hwnd) == "#32770"; }

// The text a user reads in the window: a message box's message, else the window's own text.
std::string BodyText(HWND hwnd) {
  // GetDlgItem looks at direct children, which is where a message box keeps its text. A window
  // without that control falls back to its caption.
  HWND text = GetDlgItem(hwnd, 0xFFFF);
  if (text) return ControlText(text);
  return CaptionOf(hwnd);
}

// Shared by EnumWindows and EnumChildWindows: lp carries the address of the caller's vector, which
// outlives the enumeration. Returning TRUE keeps the enumeration going.
BOOL CALLBACK Collect(HWND h, LPARAM lp) {
  reinterpret_cast<std::vector<HWND>*>(lp)->push_back(h);
  return TRUE;
}

// The result is a snapshot. A window in it may close before the caller gets to it, so the calls
// made on it must cope with a dead handle.
std::vector<HWND> TopLevelWindows() {
  std::vector<HWND> all;
  EnumWindows(Collect, (LPARAM)&all);
  return all;
}

// Every control inside the window, children of children included.
std::vector<HWND> Descendants(HWND parent) {
  std::vector<HWND> all;
  EnumChildWindows(parent, Collect, (LPARAM)&all);
  return all;
}

// Writes to the given stream, because NotFound uses it for diagnostics on stderr. With all set,
// each line gets one more field at its end, visible or hidden, which follows the box text when
// there is one.
void ListWindows(FILE* out, bool all) {
  for (HWND h : TopLevelWindows()) {
    if (!all && !IsWindowVisible(h)) continue;
    std::string line = Hex(h) + "\t" + Escape(ClassOf(h)) + "\t" + Escape(CaptionOf(h));
    if (IsBox(h)) line += "\t" + Escape(BodyText(h));
    if (all) line += IsWindowVisible(h) ? "\tvisible" : "\thidden";
    std::fprintf(out, "%s\n", line.c_str());
  }
  std::fflush(out);
}

// The strings belong to argv and are not copied. A null cls or contains switches that test off,
// but caption is used unchecked by FindTopLevel, so each command rejects a missing caption first.
struct Query {
  const char* caption = nullptr;
  const char* cls = nullptr;
  const char* contains = nullptr;
  bool visibleOnly = true;
  bool prefix = false;  // the caption starts with the text
};

// A visible match is returned at once, while the first hidden match is only remembered. With
// visibleOnly off, a hidden window is therefore chosen only if no visible one fits.
HWND FindTopLevel(const Query& q) {
  HWND hidden = nullptr;
  for (HWND h : TopLevelWindows()) {
    // The prefix form compares as many characters as the option has: "Add" accepts "Add Song",
    // while the shorter caption "Ad" compares unequal and is skipped.
    if (q.prefix ? CaptionOf(h).compare(0, std::strlen(q.caption), q.caption) != 0
                 : CaptionOf(h) != q.caption)
      continue;
    if (q.cls && ClassOf(h) != q.cls) continue;
    // Tested last because BodyText may send messages to the other process; windows that already
    // fail on caption or class never cost that wait.
    if (q.contains && BodyText(h).find(q.contains) == std::string::npos) continue;
    if (IsWindowVisible(h)) return h;
    if (!hidden) hidden = h;
  }
  return q.visibleOnly ? nullptr : hidden;
}

// Searches before it looks at the clock, so a timeout of 0 still gives one look. The unsigned
// subtraction stays right when the tick count wraps around.
HWND WaitFor(const Query& q, DWORD timeoutMs) {
  DWORD start = GetTickCount();
  for (;;) {
    if (HWND h = FindTopLevel(q)) return h;
    if (GetTickCount() - start >= timeoutMs) return nullptr;
    Sleep(kPollMs);
  }
}

// A hidden window counts as gone, since programs may hide a dialog and keep it for later use.
bool Gone(HWND h) { return !IsWindow(h) || !IsWindowVisible(h); }

bool WaitGone(HWND h, DWORD timeoutMs) {
  DWORD start = GetTickCount();
  while (!Gone(h)) {
    if (GetTickCount() - start >= timeoutMs) return false;
    Sleep(kPollMs);
  }
  return true;
}

// Also used when a window was found but would not go away, which shares exit code 1. The list goes
// to stderr, so a test that parses stdout does not see it.
int NotFound(const char* what) {
  std::fprintf(stderr, "uidriver: %s; top-level windows now:\n", what);
  ListWindows(stderr, false);
  return 1;
}

// Base 0 lets the prefix choose the notation: "0x112" gives 274, "112" gives 112 and "010" gives
// 8. An empty string or trailing characters fail, and then *out is left untouched.
bool ParseInt(const char* s, long* out) {
  char* end = nullptr;
  long v = std::strtol(s, &end, 0);
  if (!*s || *end) return false;
  *out = v;
  return true;
}

// Tries the names first, ignoring case, then a number from 1 to 65535, so "yes" and "6" both give
// IDYES. CmdClick reads its --id through this as well, so the names work there too.
bool ParseButton(const char* s, int* id) {
  static const struct { const char* name; int id; } kNames[] = {
      {"ok", IDOK},       {"cancel", IDCANCEL}, {"abort", IDABORT}, {"retry", IDRETRY},
      {"ignore", IDIGNORE}, {"yes", IDYES},     {"no", IDNO},       {"close", IDCLOSE},
  };
  for (const auto& n : kNames) {
    if (lstrcmpiA(s, n.name) == 0) {
      *id = n.id;
      return true;
    }
  }
  long v = 0;
  if (!ParseInt(s, &v) || v <= 0 || v > 0xFFFF) return false;
  *id = (int)v;
  return true;
}

// Presses a button the way a click does: BM_CLICK, posted so that whatever the click starts (a
// modal box, a long run) cannot block the driver.
int Press(HWND button, const char* what) {
  // A null handle is an expected input: callers pass the result of their search straight in, and
  // the missing button is reported here with exit code 3.
  if (!button) {
    std::fprintf(stderr, "uidriver: no button %s\n", what);
    return 3;
  }
  // Checked beforehand because a posted message brings back no result, so a click without effect
  // could not be noticed afterwards.
  if (!IsWindowEnabled(button)) {
    std::fprintf(stderr, "uidriver: button %s is disabled\n", what);
    return 3;
  }
  PostMessageA(button, BM_CLICK, 0, 0);
  return 0;
}

// One record for all commands; an option that a command does not read is ignored without a
// message. A null string means the option was not given. Numbers stay as text until the command
// parses them, so each command can give its own usage error.
struct Args {
  Query q;
  DWORD timeoutMs = 10000;
  const char* press = nullptr;
  const char* button = nullptr;
  const char* id = nullptr;
  const char* row = nullptr;
  const char* vk = nullptr;
  const char* alt = nullptr;
  const char* out = nullptr;
  const char* msg = nullptr;
  const char* wparam = "0";
  const char* lparam = "0";
  const char* path = nullptr;
  const char* title = nullptr;
  bool cancel = false;
  bool close = false;
  bool all = false;
  bool whenEnabled = false;
};

// Parses the options after the command; returns false with a reason for a usage error.
bool ParseArgs(int argc, char** argv, Args* a, std::string* why) {
  // Starts at 2, after the program name and the command. When an option with a value is repeated,
  // the later value replaces the earlier one.
  for (int i = 2; i < argc; ++i) {
    std::string opt = argv[i];
    // Takes the next argument as it stands and moves i past it, so a value may itself begin with
    // dashes, as a negative --row or an odd caption does.
    auto value = [&](const char** out) {
      if (i + 1 >= argc) {
        *why = opt + " needs a value";
        return false;
      }
      *out = argv[++i];
      return true;
    };
    if (opt == "--caption") {
      if (!value(&a->q.caption)) return false;
    } else if (opt == "--caption-prefix") {
      if (!value(&a->q.caption)) return false;
      a->q.prefix = true;
    } else if (opt == "--class") {
      if (!value(&a->q.cls)) return false;
    } else if (opt == "--text-contains") {
      if (!value(&a->q.contains)) return false;
    } else if (opt == "--press") {
      if (!value(&a->press)) return false;
    } else if (opt == "--button") {
      if (!value(&a->button)) return false;
    } else if (opt == "--when-enabled") {
      a->whenEnabled = true;
    } else if (opt == "--row") {
      if (!value(&a->row)) return false;
    } else if (opt == "--id") {
      if (!value(&a->id)) return false;
    } else if (opt == "--out") {
      if (!value(&a->out)) return false;
    } else if (opt == "--msg") {
      if (!value(&a->msg)) return false;
    } else if (opt == "--wparam") {
      if (!value(&a->wparam)) return false;
    } else if (opt == "--lparam") {
      if (!value(&a->lparam)) return false;
    } else if (opt == "--timeout") {
      const char* t = nullptr;
      if (!value(&t)) return false;
      char* end = nullptr;
      double s = std::strtod(t, &end);
      // Fractions are allowed: "0.5" becomes 500 ms. The upper limit of 86400 seconds gives
      // 86,400,000 ms, which fits a DWORD.
      if (!*t || *end || s < 0 || s > 86400) {
        *why = "bad --timeout " + std::string(t);
        return false;
      }
      a->timeoutMs = (DWORD)(s * 1000);
    } else if (opt == "--path") {
      if (!value(&a->path)) return false;
    } else if (opt == "--title") {
      if (!value(&a->title)) return false;
    } else if (opt == "--vk") {
      if (!value(&a->vk)) return false;
    } else if (opt == "--alt") {
      if (!value(&a->alt)) return false;
    } else if (opt == "--cancel") {
      a->cancel = true;
    } else if (opt == "--row") {
      if (!value(&a->row)) return false;
    } else if (opt == "--close") {
      a->close = true;
    } else if (opt == "--all") {
      a->all = true;
    } else {
      *why = "unknown option " + opt;
      return false;
    }
  }
  return true;
}

// The options are checked before the wait, so a wrong call fails at once rather than after the
// timeout.
int CmdWait(const Args& a) {
  if (!a.q.caption) return Usage("wait needs --caption");
  if (a.press && a.close) return Usage("--press and --close exclude each other");
  int id = 0;
  if (a.press && !ParseButton(a.press, &id)) return Usage("bad --press value");
  // Taken before the search, so the time spent finding the window is later subtracted from the
  // time left for its closing.
  DWORD start = GetTickCount();
  HWND h = WaitFor(a.q, a.timeoutMs);
  if (!h) return NotFound("no such window");
  // Printed and flushed before anything is pressed: once the window closes its text can no longer
  // be read, and the caller has the line even if the press fails.
  std::printf("%s\t%s\n", Escape(CaptionOf(h)).c_str(), Escape(BodyText(h)).c_str());
  std::fflush(stdout);
  if (!a.press && !a.close) return 0;
  if (a.press) {
    int rc = Press(GetDlgItem(h, id), a.press);
    if (rc) return rc;
  } else {
    // Posted rather than sent, because the window may answer the close command with a modal
    // question, and a plain send would then hang until someone answered it.
    PostMessageA(h, WM_SYSCOMMAND, SC_CLOSE, 0);
  }
  // With a 10000 ms timeout and a window found after 9500 ms, 500 ms are left, which the floor
  // below raises to 2000. If the timeout is already used up, left starts from 0 rather than
  // wrapping below it.
  DWORD spent = GetTickCount() - start;
  DWORD left = spent < a.timeoutMs ? a.timeoutMs - spent : 0;
  // However long the wait for the window took, give its going a moment of its own.
  if (left < 2000) left = 2000;
  if (!WaitGone(h, left)) return NotFound("the window is still there");
  return 0;
}

// Each mask is compared as a whole, not just tested for a common bit. WS_CAPTION is made of two
// bits, WS_BORDER and WS_DLGFRAME, so a window with a plain border must not be listed as having a
// caption.
std::string StyleNames(DWORD style, DWORD ex) {
  static const struct { DWORD bit; const char* name; } kStyles[] = {
      {WS_POPUP, "WS_POPUP"},         {WS_CHILD, "WS_CHILD"},
      {WS_VISIBLE, "WS_VISIBLE"},     {WS_DISABLED, "WS_DISABLED"},
      {WS_CAPTION, "WS_CAPTION"},     {WS_SYSMENU, "WS_SYSMENU"},
      {WS_THICKFRAME, "WS_THICKFRAME"}, {WS_MINIMIZEBOX, "WS_MINIMIZEBOX"},
      {WS_MAXIMIZEBOX, "WS_MAXIMIZEBOX"},
  };
  static const struct { DWORD bit; const char* name; } kExStyles[] = {
      {WS_EX_TOPMOST, "WS_EX_TOPMOST"},         {WS_EX_TOOLWINDOW, "WS_EX_TOOLWINDOW"},
      {WS_EX_APPWINDOW, "WS_EX_APPWINDOW"},     {WS_EX_DLGMODALFRAME, "WS_EX_DLGMODALFRAME"},
      {WS_EX_WINDOWEDGE, "WS_EX_WINDOWEDGE"},   {WS_EX_CLIENTEDGE, "WS_EX_CLIENTEDGE"},
      {WS_EX_CONTROLPARENT, "WS_EX_CONTROLPARENT"},
  };
  std::string out;
  for (const auto& s : kStyles)
    if ((style & s.bit) == s.bit) out += std::string(out.empty() ? "" : " ") + s.name;
  for (const auto& s : kExStyles)
    if ((ex & s.bit) == s.bit) out += std::string(out.empty() ? "" : " ") + s.name;
  return out;
}

// MapWindowPoints takes the RECT as two points, top left and bottom right. A control at 110,220 to
// 185,243 on the screen, in a client area that starts at 100,200, gives "10,20,75,23".
std::string RectText(HWND h, HWND relativeTo) {
  RECT r;
  GetWindowRect(h, &r);
  MapWindowPoints(HWND_DESKTOP, relativeTo, reinterpret_cast<POINT*>(&r), 2);
  char buf[96];
  std::snprintf(buf, sizeof buf, "%ld,%ld,%ld,%ld", r.left, r.top, r.right - r.left,
                r.bottom - r.top);
  return buf;
}

// Takes its Args by value because it changes the query: hidden windows are accepted here too.
int CmdInfo(Args a) {
  if (!a.q.caption) return Usage("info needs --caption");
  a.q.visibleOnly = false;
  HWND h = WaitFor(a.q, a.timeoutMs);
  if (!h) return NotFound("no such window");
  LONG style = GetWindowLongA(h, GWL_STYLE), ex = GetWindowLongA(h, GWL_EXSTYLE);
  RECT wr, cr;
  GetWindowRect(h, &wr);
  GetClientRect(h, &cr);
  std::printf("window\thwnd=%s\tclass=%s\tcaption=%s\n", Hex(h).c_str(),
              Escape(ClassOf(h)).c_str(), Escape(CaptionOf(h)).c_str());
  std::printf("visible\t%d\n", IsWindowVisible(h) ? 1 : 0);
  std::printf("style\t0x%08lx\t0x%08lx\t%s\n", (unsigned long)style, (unsigned long)ex,
              StyleNames(style, ex).c_str());
  std::printf("rect\t%ld\t%ld\t%ld\t%ld\n", wr.left, wr.top, wr.right - wr.left,
              wr.bottom - wr.top);
  // A client rectangle starts at 0,0, so right and bottom are already the width and the height.
  std::printf("client\t%ld\t%ld\n", cr.right, cr.bottom);
  std::printf("screen\t%d\t%d\n", GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
  // Descendants gives a flat list; the parent field of each line is what lets a reader rebuild the
  // nesting.
  for (HWND c : Descendants(h)) {
    HWND parent = GetParent(c);
    std::printf("child\thwnd=%s\tparent=%s\tclass=%s\tid=%ld\tenabled=%d\tvisible=%d\t"
                "style=0x%08lx\trect=%s\tlocal=%s\ttext=%s\n",
                Hex(c).c_str(), Hex(parent).c_str(), Escape(ClassOf(c)).c_str(),
                (long)GetDlgCtrlID(c), IsWindowEnabled(c) ? 1 : 0, IsWindowVisible(c) ? 1 : 0,
                (unsigned long)GetWindowLongA(c, GWL_STYLE), RectText(c, h).c_str(),
                RectText(c, parent).c_str(), Escape(ControlText(c)).c_str());
  }
  std::fflush(stdout);
  return 0;
}

int CmdClick(const Args& a) {
  if (!a.q.caption) return Usage("click needs --caption");
  // The two negations are equal when both options are given or both are missing, so this leaves
  // exactly one of them.
  if (!a.button == !a.id) return Usage("click needs one of --button and --id");
  int id = 0;
  if (a.id && !ParseButton(a.id, &id)) return Usage("bad --id value");
  HWND h = WaitFor(a.q, a.timeoutMs);
  if (!h) return NotFound("no such window");
  HWND target = nullptr;
  // The first match in enumeration order is taken, even if it is disabled. The text must match in
  // full, including the & of an access key. Searching by text asks the controls one after another,
  // so an unresponsive owner slows it down.
  for (HWND c : Descendants(h)) {
    if (a.id ? GetDlgCtrlID(c) == id : ControlText(c) == a.button) {
      target = c;
      break;
    }
  }
  // The line "waiting" is flushed at once so that a test can tell the watch has begun before it
  // does whatever enables the button.
  if (target && a.whenEnabled && !IsWindowEnabled(target)) {
    std::printf("waiting\n");
    std::fflush(stdout);
    const DWORD start = GetTickCount();
    // Ends when the control is enabled, destroyed or out of time; this timeout is counted anew,
    // apart from the wait for the window. Press then checks the state again, so running out of
    // time ends as a disabled button with exit code 3.
    while (!IsWindowEnabled(target) && IsWindow(target) && GetTickCount() - start < a.timeoutMs)
      Sleep(kPollMs / 4);
  }
  return Press(target, a.id ? a.id : a.button);
}

// Memory in the process that owns a window, for the messages whose data is a pointer (list
// views, status bars and the folder browser do not copy their data across processes).
class RemoteBuffer {
 public:
  // Neither failure throws: without the process or the memory, at_ stays null and callers must ask
  // ok() before using the buffer.
  RemoteBuffer(HWND owner, size_t size) : size_(size) {
    DWORD pid = 0;
    GetWindowThreadProcessId(owner, &pid);
    process_ = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, pid);
    if (process_)
      at_ = VirtualAllocEx(process_, nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
  }
  // The memory is released before the handle is closed, because the release needs that handle.
  // MEM_RELEASE demands a size of 0 and frees the whole block.
  ~RemoteBuffer() {
    if (at_) VirtualFreeEx(process_, at_, 0, MEM_RELEASE);
    if (process_) CloseHandle(process_);
  }
  // A copy would release the same memory and close the same handle a second time.
  RemoteBuffer(const RemoteBuffer&) = delete;
  RemoteBuffer& operator=(const RemoteBuffer&) = delete;

  bool ok() const { return at_ != nullptr; }
  // An address in the other process: it may go into a message or a record for that process, but
  // must not be dereferenced here.
  char* at(size_t offset = 0) const { return static_cast<char*>(at_) + offset; }
  // Refuses a range that runs past the block, and counts a partial transfer as a failure. Get
  // follows the same rule.
  bool Put(size_t offset, const void* data, size_t n) {
    SIZE_T done = 0;
    return offset + n <= size_ && WriteProcessMemory(process_, at(offset), data, n, &done) && done == n;
  }
  bool Get(size_t offset, void* data, size_t n) {
    SIZE_T done = 0;
    return offset + n <= size_ && ReadProcessMemory(process_, at(offset), data, n, &done) && done == n;
  }
  // Reads max bytes whatever the length of the text, so offset plus max must lie within the block
  // or the result is empty. The spare zero byte at the end closes a text that fills the range.
  std::string Text(size_t offset, size_t max) {
    std::vector<char> buf(max + 1, '\0');
    if (!Get(offset, buf.data(), max)) return std::string();
    return std::string(buf.data());
  }

 private:
  HANDLE process_ = nullptr;
  void* at_ = nullptr;
  size_t size_;
};

const size_t kTextMax = 4096;

// Unlike GetDlgItem this also finds controls nested inside other controls. If an id occurs twice,
// the first in enumeration order wins.
HWND FindControl(HWND top, int id) {
  for (HWND c : Descendants(top))
    if (GetDlgCtrlID(c) == id) return c;
  return nullptr;
}

int CmdItems(const Args& a) {
  if (!a.q.caption || !a.id) return Usage("items needs --caption and --id");
  long id = 0;
  if (!ParseInt(a.id, &id)) return Usage("bad --id value");
  HWND h = WaitFor(a.q, a.timeoutMs);
  if (!h) return NotFound("no such window");
  HWND c = FindControl(h, (int)id);
  if (!c) return Usage("no control of that id");
  // A list view uses this as one LVITEMA followed by the text; a status bar writes its text from
  // offset 0. The record has this program's own layout, so the owner must have the same pointer
  // size.
  RemoteBuffer mem(c, sizeof(LVITEMA) + kTextMax + 1);
  if (!mem.ok()) {
    std::fprintf(stderr, "uidriver: cannot reach the window's process\n");
    return 1;
  }
  const std::string cls = ClassOf(c);
  if (cls == "msctls_statusbar32") {
    int parts = (int)SendMessageA(c, SB_GETPARTS, 0, 0);
    for (int i = 0; i < parts; ++i) {
      // SB_GETTEXTA takes no buffer size, so the length is asked first. A text of 4095 characters
      // still fits with its terminator; from 4096 on the command stops with exit code 1 instead of
      // letting the owner write past the block.
      DWORD r = (DWORD)SendMessageA(c, SB_GETTEXTLENGTHA, i, 0);
      if (LOWORD(r) >= kTextMax) return 1;
      SendMessageA(c, SB_GETTEXTA, i, (LPARAM)mem.at());
      std::printf("%s\n", Escape(mem.Text(0, kTextMax)).c_str());
    }
  } else if (cls == "SysListView32") {
    HWND header = (HWND)SendMessageA(c, LVM_GETHEADER, 0, 0);
    // A list view without a header, or with no columns in it, is read as having one column, so its
    // rows still give a line each.
    int columns = header ? (int)SendMessageA(header, HDM_GETITEMCOUNT, 0, 0) : 1;
    if (columns < 1) columns = 1;
    int rows = (int)SendMessageA(c, LVM_GETITEMCOUNT, 0, 0);
    for (int r = 0; r < rows; ++r) {
      std::string line;
      for (int col = 0; col < columns; ++col) {
        LVITEMA item = {};
        item.iSubItem = col;
        // Points just behind the record in the owner's memory, since the list view fills the text
        // in its own process.
        item.pszText = mem.at(sizeof item);
        item.cchTextMax = (int)kTextMax;
        char zero = 0;
        // Empties the text first, so a cell that cannot be read comes out empty and does not
        // repeat the text of the cell before it.
        mem.Put(sizeof item, &zero, 1);
        if (!mem.Put(0, &item, sizeof item)) return 1;
        SendMessageA(c, LVM_GETITEMTEXTA, r, (LPARAM)mem.at());
        line += (col ? "\t" : "") + Escape(mem.Text(sizeof item, kTextMax));
      }
      if (SendMessageA(c, LVM_GETITEMSTATE, r, LVIS_SELECTED) & LVIS_SELECTED) line += "\tselected";
      std::printf("%s\n", line.c_str());
    }
  } else {
    return Usage("the control is neither a list view nor a status bar");
  }
  std::fflush(stdout);
  return 0;
}

// A key as the keyboard would give it, posted to the thread's queue: the window's own message
// handling (its dialog keys) sees it as it sees typing.
int CmdKey(const Args& a) {
  if (!a.q.caption || !a.vk == !a.alt) return Usage("key needs --caption and one of --vk, --alt");
  long vk = 0;
  if (a.vk && !ParseInt(a.vk, &vk)) return Usage("bad --vk value");
  if (a.alt && std::strlen(a.alt) != 1) return Usage("--alt takes one letter");
  HWND h = WaitFor(a.q, a.timeoutMs);
  if (!h) return NotFound("no such window");
  // The size must be filled in before the call, or GetGUIThreadInfo fails and the key goes to the
  // window itself.
  GUITHREADINFO gui = {};
  gui.cbSize = sizeof gui;
  HWND target = h;
  // Focus belongs to a thread, and that thread may own several windows. The focused control is
  // used only if it is this window or lies inside it; otherwise the key would land in another
  // window.
  if (GetGUIThreadInfo(GetWindowThreadProcessId(h, nullptr), &gui) && gui.hwndFocus &&
      (gui.hwndFocus == h || IsChild(h, gui.hwndFocus)))
    target = gui.hwndFocus;
  if (a.vk) {
    // The data word holds the repeat count 1 in its low bits and the scan code from bit 16; bits
    // 30 and 31 mark a release. Enter, key 13 with scan code 0x1C on common keyboards, is posted
    // as 0x001C0001 down and 0xC01C0001 up.
    const UINT scan = MapVirtualKeyA((UINT)vk, MAPVK_VK_TO_VSC);
    PostMessageA(target, WM_KEYDOWN, (WPARAM)vk, (LPARAM)(1 | (scan << 16)));
    PostMessageA(target, WM_KEYUP, (WPARAM)vk, (LPARAM)(1 | (scan << 16) | (3u << 30)));
  } else {
    // Alt held: the context bit (29) of a system character.
    PostMessageA(target, WM_SYSCHAR, (WPARAM)(unsigned char)a.alt[0], (LPARAM)(1 | (1u << 29)));
  }
  return 0;
}

// The client area as the window shows it, copied from its device context into a BMP file.
int CmdCapture(const Args& a) {
  if (!a.q.caption || !a.out) return Usage("capture needs --caption and --out");
  HWND h = WaitFor(a.q, a.timeoutMs);
  if (!h) return NotFound("no such window");
  RECT cr;
  GetClientRect(h, &cr);
  // A minimized window can have an empty client area; it is refused here because no bitmap can be
  // made from it.
  const int w = cr.right, ht = cr.bottom;
  if (w <= 0 || ht <= 0) {
    std::fprintf(stderr, "uidriver: the window has an empty client area\n");
    return 1;
  }
  BITMAPINFOHEADER bih = {};
  bih.biSize = sizeof bih;
  bih.biWidth = w;
  bih.biHeight = ht;  // bottom-up, the usual BMP row order
  bih.biPlanes = 1;
  bih.biBitCount = 24;
  bih.biCompression = BI_RGB;
  // BMP rows are padded to a multiple of 4 bytes. A width of 5 needs 15 bytes and gets 16, while a
  // width of 4 needs 12 and stays at 12.
  const DWORD stride = ((DWORD)w * 3 + 3) & ~3u;
  bih.biSizeImage = stride * (DWORD)ht;
  void* bits = nullptr;
  HDC src = GetDC(h);
  HDC mem = CreateCompatibleDC(src);
  // A 24-bit bitmap has no colour table, so the bare header can stand in for a BITMAPINFO.
  HBITMAP bmp = CreateDIBSection(src, reinterpret_cast<BITMAPINFO*>(&bih), DIB_RGB_COLORS, &bits,
                                 nullptr, 0);
  bool ok = bmp && bits;
  if (ok) {
    HGDIOBJ old = SelectObject(mem, bmp);
    ok = BitBlt(mem, 0, 0, w, ht, src, 0, 0, SRCCOPY) != 0;
    // GDI may batch its drawing, and the pixels are read directly through bits below, so the copy
    // has to be finished first.
    GdiFlush();
    // The bitmap is taken out of the device context again because one that is still selected
    // cannot be deleted.
    SelectObject(mem, old);
  }
  DeleteDC(mem);
  ReleaseDC(h, src);
  if (ok) {
    BITMAPFILEHEADER bfh = {};
    bfh.bfType = 0x4D42;  // "BM"
    // The two headers take 14 and 40 bytes, so the pixels start at 54. For 5 by 2 pixels, two rows
    // of 16 bytes make a file of 86 bytes.
    bfh.bfOffBits = sizeof bfh + sizeof bih;
    bfh.bfSize = bfh.bfOffBits + bih.biSizeImage;
    FILE* f = std::fopen(a.out, "wb");
    ok = f && std::fwrite(&bfh, sizeof bfh, 1, f) == 1 && std::fwrite(&bih, sizeof bih, 1, f) == 1 &&
         std::fwrite(bits, bih.biSizeImage, 1, f) == 1;
    // Writes are buffered, so a full disk may show up only on closing; a failed close therefore
    // counts as a failed capture.
    if (f && std::fclose(f) != 0) ok = false;
  }
  // Deleted only after the file is written, because bits points into memory that the bitmap owns.
  if (bmp) DeleteObject(bmp);
  if (!ok) {
    std::fprintf(stderr, "uidriver: cannot capture the window into %s\n", a.out);
    return 1;
  }
  return 0;
}

int CmdSend(const Args& a) {
  if (!a.q.caption || !a.msg) return Usage("send needs --caption and --msg");
  long msg = 0, wp = 0, lp = 0;
  if (!ParseInt(a.msg, &msg) || !ParseInt(a.wparam, &wp) || !ParseInt(a.lparam, &lp))
    return Usage("bad --msg, --wparam or --lparam");
  HWND h = WaitFor(a.q, a.timeoutMs);
  if (!h) return NotFound("no such window");
  DWORD_PTR result = 0;
  // The timeout applies a second time here, to the handling of the message. Going through unsigned
  // long keeps a negative --wparam to 32 bits, so -1 arrives as 0xFFFFFFFF in a 64-bit build,
  // while a negative --lparam keeps its sign.
  if (!SendMessageTimeoutA(h, (UINT)msg, (WPARAM)(unsigned long)wp, (LPARAM)lp, SMTO_NORMAL,
                           a.timeoutMs, &result)) {
    std::fprintf(stderr, "uidriver: the window did not handle the message in time\n");
    return 1;
  }
  std::printf("%lld\n", (long long)(LONG_PTR)result);
  std::fflush(stdout);
  return 0;
}

int CmdSelect(const Args& a) {
  if (!a.q.caption || !a.id || !a.row) return Usage("select needs --caption, --id and --row");
  long id = 0, row = 0;
  if (!ParseInt(a.id, &id) || !ParseInt(a.row, &row)) return Usage("bad --id or --row value");
  HWND h = WaitFor(a.q, a.timeoutMs);
  if (!h) return NotFound("no such window");
  HWND c = FindControl(h, (int)id);
  if (!c || ClassOf(c) != "SysListView32") return Usage("no list view of that id");
  RemoteBuffer mem(c, sizeof(LVITEMA));
  if (!mem.ok()) return 1;
  LVITEMA item = {};
  // The mask names the state bits to change and state gives their new values, so an empty state
  // under the same mask clears both.
  item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
  item.state = row < 0 ? 0 : LVIS_SELECTED | LVIS_FOCUSED;
  if (!mem.Put(0, &item, sizeof item)) return 1;
  if (row < 0) {
    // An index of -1 applies the change to all rows. Any negative --row comes here, before the row
    // count is looked at.
    SendMessageA(c, LVM_SETITEMSTATE, (WPARAM)-1, (LPARAM)mem.at());
    return 0;
  }
  if (row >= (long)SendMessageA(c, LVM_GETITEMCOUNT, 0, 0)) {
    std::fprintf(stderr, "uidriver: no row %ld\n", row);
    return 3;
  }
  // Other selected rows are not cleared first, so in a list view that allows several they stay
  // selected. CmdDblClick does clear them.
  return SendMessageA(c, LVM_SETITEMSTATE, (WPARAM)row, (LPARAM)mem.at()) ? 0 : 1;
}

// Folder browser ------------------------------------------------------------------------------

HWND TreeOf(HWND dialog) {
  for (HWND c : Descendants(dialog)) {
    if (ClassOf(c) == WC_TREEVIEWA) return c;
  }
  return nullptr;
}

// Empty labels are left out, so they neither match a title nor add a bare separator to the line
// that CmdBrowse prints.
std::vector<std::string> StaticTexts(HWND dialog) {
  std::vector<std::string> texts;
  for (HWND c : Descendants(dialog)) {
    if (ClassOf(c) != "Static") continue;
    std::string t = ControlText(c);
    if (!t.empty()) texts.push_back(t);
  }
  return texts;
}

// Recognizes a browser as a visible dialog with a tree view in it. The title is compared with the
// labels inside the dialog, not with its caption; a null title accepts the first such dialog.
HWND FindBrowser(const char* title) {
  for (HWND h : TopLevelWindows()) {
    if (!IsWindowVisible(h) || !IsBox(h) || !TreeOf(h)) continue;
    if (!title) return h;
    for (const std::string& t : StaticTexts(h)) {
      if (t == title) return h;
    }
  }
  return nullptr;
}

// Memory inside another process, freed when this goes.
class RemoteMemory {
 public:
  // Borrows the process handle, unlike RemoteBuffer, which opens its own. The handle must stay
  // open until this object is destroyed.
  RemoteMemory(HANDLE process, size_t size)
      : process_(process),
        address_(VirtualAllocEx(process, nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE)) {}
  ~RemoteMemory() {
    if (address_) VirtualFreeEx(process_, address_, 0, MEM_RELEASE);
  }
  RemoteMemory(const RemoteMemory&) = delete;
  RemoteMemory& operator=(const RemoteMemory&) = delete;
  char* Address() const { return static_cast<char*>(address_); }
  // Checks for a failed allocation but not for the range, so the caller has to keep offset plus n
  // within the size it asked for.
  bool Write(size_t offset, const void* data, size_t n) {
    SIZE_T done = 0;
    return address_ && WriteProcessMemory(process_, Address() + offset, data, n, &done) && done == n;
  }
  bool Read(size_t offset, void* data, size_t n) {
    SIZE_T done = 0;
    return address_ && ReadProcessMemory(process_, Address() + offset, data, n, &done) && done == n;
  }

 private:
  HANDLE process_;
  void* address_;
};

// A tree item record as the browser's process lays it out (Ptr: its pointer-sized integer).
template <typename Ptr>
struct RemoteTreeItem {
  // Order and types must match TVITEMA, because the padding follows from them: with a 4-byte Ptr
  // the record takes 40 bytes, with an 8-byte one 56.
  UINT mask;
  Ptr hItem;
  UINT state;
  UINT stateMask;
  Ptr pszText;
  int cchTextMax;
  int iImage;
  int iSelectedImage;
  int cChildren;
  Ptr lParam;
};

// A failed query counts as not running under WOW64.
bool IsWow64(HANDLE process) {
  BOOL wow = FALSE;
  return IsWow64Process(process, &wow) && wow;
}

// The text of the tree's selected item, read through memory in the tree's process. False when
// there is no selection or the text cannot be read.
template <typename Ptr>
bool SelectedItemText(HWND tree, RemoteMemory& memory, std::string* text) {
  const size_t kText = 512;
  DWORD_PTR item = 0;
  // TVGN_CARET asks for the selected item, and a result of 0 means there is none. That is normal
  // while the browser is still filling its tree, so SelectFolder simply tries again.
  if (!SendMessageTimeoutA(tree, TVM_GETNEXTITEM, TVGN_CARET, 0, SMTO_ABORTIFHUNG, kSendTimeoutMs,
                           &item) || !item)
    return false;
  RemoteTreeItem<Ptr> record = {};
  record.mask = TVIF_TEXT | TVIF_HANDLE;
  record.hItem = static_cast<Ptr>(item);
  // The text goes right behind the record. At most 56 plus 512 bytes are used, which stays clear
  // of the path that SelectFolder keeps at offset 2048 of the same block.
  record.pszText = static_cast<Ptr>(reinterpret_cast<UINT_PTR>(memory.Address() + sizeof record));
  record.cchTextMax = kText;
  if (!memory.Write(0, &record, sizeof record)) return false;
  DWORD_PTR ok = 0;
  if (!SendMessageTimeoutA(tree, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(memory.Address()),
                           SMTO_ABORTIFHUNG, kSendTimeoutMs, &ok) || !ok)
    return false;
  std::vector<char> buf(kText + 1, '\0');
  if (!memory.Read(sizeof record, buf.data(), kText)) return false;
  *text = buf.data();
  return true;
}

// Whether the tree's selected item shows the folder: its last name, or for a drive's root an
// item that names the drive ("Local Disk (C:)").
bool ShowsFolder(const std::string& itemText, const std::string& path) {
  // Trailing backslashes go, but a root such as "C:\" keeps its own because the loop stops at
  // three characters. "C:\Music\" becomes "C:\Music", which is then compared by its last name,
  // "Music".
  std::string folder = path;
  while (folder.size() > 3 && folder.back() == '\\') folder.pop_back();
  if (folder.size() <= 3 && folder.size() >= 2 && folder[1] == ':') {
    std::string drive = folder.substr(0, 2);
    // Slides a window of two characters over the item text. For "C:\" and "Local Disk (C:)" it
    // matches at index 12, so the label around the drive letter does not matter.
    for (size_t i = 0; i + 2 <= itemText.size(); ++i) {
      if (CompareStringA(LOCALE_INVARIANT, NORM_IGNORECASE, itemText.c_str() + i, 2, drive.c_str(),
                         2) == CSTR_EQUAL)
        return true;
    }
    return false;
  }
  size_t cut = folder.find_last_of('\\');
  std::string name = cut == std::string::npos ? folder : folder.substr(cut + 1);
  return lstrcmpiA(name.c_str(), itemText.c_str()) == 0;
}

// Selects the folder in the browser, repeating the request until the tree shows it selected
// (the browser may still be filling its tree when it first shows).
bool SelectFolder(HWND dialog, const std::string& path, DWORD timeoutMs) {
  HWND tree = TreeOf(dialog);
  DWORD pid = 0;
  GetWindowThreadProcessId(dialog, &pid);
  // The query right is there for IsWow64; the others are for the memory that is allocated, written
  // and read below.
  HANDLE process = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE |
                                   PROCESS_QUERY_INFORMATION, FALSE, pid);
  if (!process || !tree) {
    if (process) CloseHandle(process);
    std::fprintf(stderr, "uidriver: cannot reach the browser's process\n");
    return false;
  }
  const bool selfIs64 = sizeof(void*) == 8;
  // A 64-bit driver faces a 64-bit process unless that one runs under WOW64. A 32-bit driver does
  // so only if it runs under WOW64 itself and the other does not; on 32-bit Windows neither does,
  // and the answer is false.
  const bool targetIs64 = selfIs64 ? !IsWow64(process) : (IsWow64(GetCurrentProcess()) && !IsWow64(process));
  bool selected = false;
  std::string lastSeen;
  {
    // The inner block makes this go out of scope before the handle it uses is closed. The lower
    // half holds the tree item and its text, the upper half the path.
    RemoteMemory memory(process, 4096);
    const size_t pathOffset = 2048;
    // The longest path accepted has 2047 characters and with its terminator exactly fills the 2048
    // bytes from pathOffset to the end.
    if (path.size() >= 2048 || !memory.Write(pathOffset, path.c_str(), path.size() + 1)) {
      std::fprintf(stderr, "uidriver: cannot write the path into the browser's process\n");
    } else {
      DWORD start = GetTickCount();
      for (;;) {
        DWORD_PTR result = 0;
        // TRUE says that the data is a path string and not an item list. The result is not used:
        // what counts is whether the tree then shows the folder as selected.
        SendMessageTimeoutA(dialog, BFFM_SETSELECTIONA, TRUE,
                            reinterpret_cast<LPARAM>(memory.Address() + pathOffset),
                            SMTO_ABORTIFHUNG, kSendTimeoutMs, &result);
        std::string text;
        // A 64-bit driver reads a 32-bit browser's record in its layout; a 32-bit driver cannot
        // reach a 64-bit browser's memory.
        bool read = false;
        if (targetIs64 == selfIs64) {
          read = SelectedItemText<UINT_PTR>(tree, memory, &text);
        } else if (selfIs64) {
          read = SelectedItemText<UINT>(tree, memory, &text);
        }
        // Kept from the last successful read, so that the error message can say what was selected
        // instead.
        if (read) lastSeen = text;
        if (read && ShowsFolder(text, path)) {
          selected = true;
          break;
        }
        if (GetTickCount() - start >= timeoutMs) break;
        Sleep(100);
      }
    }
  }
  CloseHandle(process);
  if (!selected)
    std::fprintf(stderr, "uidriver: the browser did not select %s (selected: \"%s\")\n",
                 path.c_str(), lastSeen.c_str());
  return selected;
}

int CmdBrowse(const Args& a) {
  // True when both or neither are given, as in CmdClick.
  if (!a.path == !a.cancel) return Usage("browse needs one of --path and --cancel");
  DWORD start = GetTickCount();
  HWND h = nullptr;
  for (;;) {
    h = FindBrowser(a.title);
    if (h || GetTickCount() - start >= a.timeoutMs) break;
    Sleep(kPollMs);
  }
  if (!h) return NotFound("no folder browser");
  std::string texts;
  for (const std::string& t : StaticTexts(h)) texts += (texts.empty() ? "" : " | ") + t;
  std::printf("%s\t%s\n", Escape(CaptionOf(h)).c_str(), Escape(texts).c_str());
  std::fflush(stdout);
  DWORD spent = GetTickCount() - start;
  // The floor is higher than in CmdWait because the browser may still be filling its tree. The
  // same amount is granted twice, to the selection and to the closing.
  DWORD left = spent < a.timeoutMs ? a.timeoutMs - spent : 0;
  if (left < 5000) left = 5000;
  // On a failed selection the browser is left open and neither button is pressed.
  if (a.path && !SelectFolder(h, a.path, left)) return 4;
  int rc = Press(GetDlgItem(h, a.path ? IDOK : IDCANCEL), a.path ? "OK" : "Cancel");
  if (rc) return rc;
  if (!WaitGone(h, left)) return NotFound("the browser is still there");
  return 0;
}

// CmdRows keeps the item record at the start of the block and the text from here on, so this must
// not be smaller than an LVITEMA.
const size_t kTextOffset = 512;
const size_t kTextSize = 1024;

HWND ListViewOf(HWND h) {
  for (HWND c : Descendants(h)) {
    if (lstrcmpiA(ClassOf(c).c_str(), "SysListView32") == 0) return c;
  }
  return nullptr;
}

// A failure or timeout gives -1. As a row count that makes CmdRows print count=-1 without rows,
// and makes CmdDblClick report that the row does not exist.
LRESULT Send(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  DWORD_PTR result = 0;
  if (!SendMessageTimeoutA(h, msg, wp, lp, SMTO_ABORTIFHUNG, kSendTimeoutMs, &result)) return -1;
  return (LRESULT)result;
}

int CmdRows(Args a) {
  if (!a.q.caption) return Usage("rows needs --caption");
  a.q.visibleOnly = false;
  HWND h = WaitFor(a.q, a.timeoutMs);
  if (!h) return NotFound("no such window");
  HWND lv = ListViewOf(h);
  if (!lv) {
    std::fprintf(stderr, "uidriver: the window has no list view\n");
    return 3;
  }
  RemoteBuffer mem(lv, kTextOffset + kTextSize);
  if (!mem.ok()) {
    std::fprintf(stderr, "uidriver: cannot reach the window's process\n");
    return 3;
  }
  int count = (int)Send(lv, LVM_GETITEMCOUNT, 0, 0);
  std::printf("list\tcount=%d\tenabled=%d\n", count, IsWindowEnabled(lv) ? 1 : 0);
  for (int i = 0; i < count; ++i) {
    LVITEMA item = {};
    item.mask = LVIF_IMAGE | LVIF_STATE;
    item.iItem = i;
    item.stateMask = LVIS_SELECTED;
    // The same memory serves both requests for a row, so the image and state are read back before
    // the text record overwrites them.
    mem.Put(0, &item, sizeof item);
    Send(lv, LVM_GETITEMA, 0, (LPARAM)mem.at(0));
    mem.Get(0, &item, sizeof item);
    int image = item.iImage, selected = (item.state & LVIS_SELECTED) ? 1 : 0;
    LVITEMA text = {};
    // Sub-items count from 0, so this is the second column.
    text.iSubItem = 1;
    text.pszText = mem.at(kTextOffset);
    text.cchTextMax = (int)kTextSize;
    char zero = 0;
    mem.Put(kTextOffset, &zero, 1);
    mem.Put(0, &text, sizeof text);
    Send(lv, LVM_GETITEMTEXTA, i, (LPARAM)mem.at(0));
    char buf[kTextSize] = "";
    // Reads one byte less than the buffer holds; the zero that stays at the end closes a text that
    // fills the space.
    mem.Get(kTextOffset, buf, sizeof buf - 1);
    std::printf("row\tindex=%d\timage=%d\tselected=%d\ttext=%s\n", i, image, selected,
                Escape(buf).c_str());
  }
  std::fflush(stdout);
  return 0;
}

int CmdDblClick(Args a) {
  if (!a.q.caption) return Usage("dblclick needs --caption");
  long row = 0;
  if (!a.row || !ParseInt(a.row, &row) || row < 0) return Usage("dblclick needs --row N");
  a.q.visibleOnly = false;
  HWND h = WaitFor(a.q, a.timeoutMs);
  if (!h) return NotFound("no such window");
  HWND lv = ListViewOf(h);
  if (!lv) {
    std::fprintf(stderr, "uidriver: the window has no list view\n");
    return 3;
  }
  // Room for one small record is enough: the item state and then the rectangle use the start of
  // the block in turn, and no text is read.
  RemoteBuffer mem(lv, kTextOffset);
  if (!mem.ok()) {
    std::fprintf(stderr, "uidriver: cannot reach the window's process\n");
    return 3;
  }
  if (row >= Send(lv, LVM_GETITEMCOUNT, 0, 0)) {
    std::fprintf(stderr, "uidriver: no row %ld\n", row);
    return 3;
  }
  LVITEMA state = {};
  state.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
  state.state = 0;
  mem.Put(0, &state, sizeof state);
  // Clears selection and focus on all rows first, so that the double-click acts on the wanted row
  // alone.
  Send(lv, LVM_SETITEMSTATE, (WPARAM)-1, (LPARAM)mem.at(0));
  state.state = LVIS_SELECTED | LVIS_FOCUSED;
  mem.Put(0, &state, sizeof state);
  Send(lv, LVM_SETITEMSTATE, (WPARAM)row, (LPARAM)mem.at(0));
  RECT r = {};
  // For LVM_GETITEMRECT the left field is also an input: it says which part of the row is meant,
  // so it must be written before the message is sent.
  r.left = LVIR_BOUNDS;
  mem.Put(0, &r, sizeof r);
  Send(lv, LVM_GETITEMRECT, (WPARAM)row, (LPARAM)mem.at(0));
  mem.Get(0, &r, sizeof r);
  // The middle of the row in the list view's client coordinates: a row from 0,34 to 400,51 is hit
  // at 200,42.
  LPARAM at = MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  // Only the end of a double-click is posted, since the row is already selected by message.
  // Posting lets the driver return even if the double-click opens a modal box.
  PostMessageA(lv, WM_LBUTTONDBLCLK, MK_LBUTTON, at);
  PostMessageA(lv, WM_LBUTTONUP, 0, at);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Lines end in LF only, whatever the stream is.
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  // A call without a command is an error with the text on stderr and exit code 2, while asking for
  // help prints the same text on stdout and succeeds.
  if (argc < 2) return Usage(nullptr);
  std::string cmd = argv[1];
  if (cmd == "--help" || cmd == "-h" || cmd == "help") {
    std::fputs(kUsage, stdout);
    return 0;
  }
  Args a;
  std::string why;
  // The options are parsed before the command name is compared, so a bad option is reported even
  // when the command is unknown too.
  if (!ParseArgs(argc, argv, &a, &why)) return Usage(why.c_str());
  if (cmd == "wait") return CmdWait(a);
  if (cmd == "list") {
    ListWindows(stdout, a.all);
    return 0;
  }
  if (cmd == "info") return CmdInfo(a);
  if (cmd == "click") return CmdClick(a);
  if (cmd == "key") return CmdKey(a);
  if (cmd == "items") return CmdItems(a);
  if (cmd == "select") return CmdSelect(a);
  if (cmd == "capture") return CmdCapture(a);
  if (cmd == "send") return CmdSend(a);
  if (cmd == "browse") return CmdBrowse(a);
  if (cmd == "rows") return CmdRows(a);
  if (cmd == "dblclick") return CmdDblClick(a);
  return Usage(("unknown command " + cmd).c_str());
}
