// The two exports of vis_brsm.dll that the launcher binds by name. Both sides declare them here,
// with one calling convention; the names stay undecorated in the export table.
#pragma once

#define BRSM_EXPORT_CALL __stdcall

extern "C" {
// Runs the copy manager on a compilation play list; returns when its window has closed.
typedef void(BRSM_EXPORT_CALL* InitDllProc)(const char* playlistPath);
// Lets the user choose a folder; the text stays valid until the next call or the unloading of
// the library. Empty when the user chose none.
typedef const char*(BRSM_EXPORT_CALL* InstallDirectoryProc)(void);
}
