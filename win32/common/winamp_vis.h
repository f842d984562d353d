// The records of Winamp's visualization plug-in interface, as the host and the plug-in share
// them. Every function of the interface uses the C calling convention.
#pragma once

#include <windows.h>

#include <cstddef>

#define WINAMP_VIS_CALL __cdecl

// Winamp's window-message requests (WM_USER with the request number in lParam).
// A player that does not know a request answers 1 (a host may answer 0): neither is an address.
enum : LPARAM {
  kIpcGetVersion = 0,          // result: the player's version, 0x50yx for 5.yx
  kIpcGetListPos = 125,        // result: index of the current playlist entry, from 0
  kIpcGetPlaylistFile = 211,   // wParam: index; result: char* full path, or 0
  kIpcGetPlaylistTitle = 212,  // wParam: index; result: char* title, or 0
  kIpcGetPlaylistFileW = 214,  // wParam: index; result: wchar_t* full path, or 0 (5.13 and later)
};

struct winampVisModule {
  char* description;
  HWND hwndParent;
  HINSTANCE hDllInstance;
  int sRate;
  int nCh;
  int latencyMs;
  int delayMs;
  int spectrumNch;
  int waveformNch;
  unsigned char spectrumData[2][576];
  unsigned char waveformData[2][576];
  void(WINAMP_VIS_CALL* Config)(winampVisModule* self);
  int(WINAMP_VIS_CALL* Init)(winampVisModule* self);
  int(WINAMP_VIS_CALL* Render)(winampVisModule* self);
  void(WINAMP_VIS_CALL* Quit)(winampVisModule* self);
  void* userData;
};

struct winampVisHeader {
  int version;
  char* description;
  winampVisModule*(WINAMP_VIS_CALL* getModule)(int index);
};

typedef winampVisHeader*(WINAMP_VIS_CALL* winampVisGetHeaderType)(void);

#define WINAMP_VIS_HEADER_VERSION 0x200

// The host lays these records out as below; a change of a field's place would go unnoticed until
// the host called through a wrong pointer.
#if defined(_WIN64)
static_assert(offsetof(winampVisModule, spectrumData) == 48, "winampVisModule layout (64-bit)");
static_assert(offsetof(winampVisModule, Config) == 2352, "winampVisModule layout (64-bit)");
static_assert(offsetof(winampVisModule, Init) == 2360, "winampVisModule layout (64-bit)");
static_assert(offsetof(winampVisModule, Render) == 2368, "winampVisModule layout (64-bit)");
static_assert(offsetof(winampVisModule, Quit) == 2376, "winampVisModule layout (64-bit)");
static_assert(sizeof(winampVisModule) == 2392, "winampVisModule layout (64-bit)");
static_assert(offsetof(winampVisHeader, getModule) == 16 && sizeof(winampVisHeader) == 24,
              "winampVisHeader layout (64-bit)");
#else
static_assert(offsetof(winampVisModule, spectrumData) == 36, "winampVisModule layout (32-bit)");
static_assert(offsetof(winampVisModule, Config) == 2340, "winampVisModule layout (32-bit)");
static_assert(offsetof(winampVisModule, Init) == 2344, "winampVisModule layout (32-bit)");
static_assert(offsetof(winampVisModule, Render) == 2348, "winampVisModule layout (32-bit)");
static_assert(offsetof(winampVisModule, Quit) == 2352, "winampVisModule layout (32-bit)");
static_assert(sizeof(winampVisModule) == 2360, "winampVisModule layout (32-bit)");
static_assert(offsetof(winampVisHeader, getModule) == 8 && sizeof(winampVisHeader) == 12,
              "winampVisHeader layout (32-bit)");
#endif
