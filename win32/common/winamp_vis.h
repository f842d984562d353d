// The records of Winamp's visualization plug-in interface, as the host and the plug-in share
// them. Every function of the interface uses the C calling convention.
#pragma once

#include <windows.h>

#define WINAMP_VIS_CALL __cdecl

// Winamp's window-message requests (WM_USER with the request number in lParam).
enum : LPARAM {
  kIpcGetListPos = 125,        // result: index of the current playlist entry, from 0
  kIpcGetPlaylistFile = 211,   // wParam: index; result: char* full path, or 0
  kIpcGetPlaylistTitle = 212,  // wParam: index; result: char* title, or 0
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
