#include "win_ports.h"

#include <algorithm>
#include <cstddef>
#include <cwchar>
#include <exception>
#include <vector>

#include <windows.h>
#include <winternl.h>

#include "brasmolt/box_style.h"
#include "brasmolt/forwarding_file_port.h"
#include "brasmolt/winpath.h"

namespace brsm {

std::string SystemErrorText(unsigned long code) {
  char buf[512] = {0};
  DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                           code, 0, buf, sizeof buf, nullptr);
  std::string text(buf, n);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' ||
                           text.back() == '.'))
    text.pop_back();
  return text.empty() ? "error " + std::to_string(code) : text;
}

namespace {

// The file index of an open file, asked of the file alone: GetFileInformationByHandle also asks
// the volume for its serial number, which costs Wine a look at its mounts, more than the whole
// copy of a small song. An identity only ever compares one path with itself at two times.
bool FileIndex(HANDLE h, uint64_t* index) {
  IO_STATUS_BLOCK io;
  FILE_INTERNAL_INFORMATION info;
  if (!NT_SUCCESS(NtQueryInformationFile(h, &io, &info, sizeof info, FileInternalInformation)))
    return false;
  *index = static_cast<uint64_t>(info.IndexNumber.QuadPart);
  return true;
}

class WinInFile : public InFile {
 public:
  WinInFile(HANDLE h, bool holdsPath) : h_(h), holdsPath_(holdsPath) {}
  ~WinInFile() override { CloseHandle(h_); }
  bool Size(uint64_t* size) override {
    LARGE_INTEGER li;
    if (!GetFileSizeEx(h_, &li)) return false;
    *size = static_cast<uint64_t>(li.QuadPart);
    return true;
  }
  bool Seek(uint64_t pos) override {
    LARGE_INTEGER li;
    li.QuadPart = static_cast<LONGLONG>(pos);
    return pos <= static_cast<uint64_t>(INT64_MAX) &&
           SetFilePointerEx(h_, li, nullptr, FILE_BEGIN) != 0;
  }
  bool Read(void* buf, size_t n, size_t* got) override {
    DWORD want = n > 0x40000000 ? 0x40000000 : static_cast<DWORD>(n);
    DWORD read = 0;
    if (!ReadFile(h_, buf, want, &read, nullptr)) return false;
    *got = read;
    return true;
  }
  bool Identity(uint64_t* identity) override { return FileIndex(h_, identity); }
  bool HoldsItsPath() override { return holdsPath_; }

 private:
  HANDLE h_;
  bool holdsPath_;
};

class WinOutFile : public OutFile {
 public:
  explicit WinOutFile(HANDLE h) : h_(h) {}
  ~WinOutFile() override {
    if (h_ != INVALID_HANDLE_VALUE) CloseHandle(h_);
  }
  bool Write(const void* buf, size_t n) override {
    const char* p = static_cast<const char*>(buf);
    while (n > 0) {
      DWORD chunk = n > 0x40000000 ? 0x40000000 : static_cast<DWORD>(n);
      DWORD written = 0;
      if (!WriteFile(h_, p, chunk, &written, nullptr) || written == 0) return false;
      p += written;
      n -= written;
    }
    return true;
  }
  // Windows has no call that starts the write of a range without waiting for it: the data goes
  // to the disk at Commit's flush.
  void WriteBack() override {}
  bool Commit() override {
    bool ok = FlushFileBuffers(h_) != 0;
    ok = CloseHandle(h_) != 0 && ok;
    h_ = INVALID_HANDLE_VALUE;
    return ok;
  }
  bool Flush() override { return FlushFileBuffers(h_) != 0; }
  bool Identity(uint64_t* identity) override { return FileIndex(h_, identity); }
  // By the handle, which CreateNew opened with delete access: the rename looks for the new name
  // only, where MoveFileEx opens the file by its old name and looks for the new one twice.
  RenameResult RenameNoReplace(const std::string& to) override {
    const UINT codePage = AreFileApisANSI() ? CP_ACP : CP_OEMCP;
    const int n = MultiByteToWideChar(codePage, 0, to.c_str(), -1, nullptr, 0);
    if (n <= 1) return RenameResult::Failed;
    const size_t size =
        offsetof(FILE_RENAME_INFO, FileName) + sizeof(WCHAR) * static_cast<size_t>(n);
    std::vector<unsigned char> buffer(size);
    FILE_RENAME_INFO* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
    info->ReplaceIfExists = FALSE;
    info->RootDirectory = nullptr;
    info->FileNameLength = static_cast<DWORD>(sizeof(WCHAR) * static_cast<size_t>(n - 1));
    MultiByteToWideChar(codePage, 0, to.c_str(), -1, info->FileName, n);
    if (SetFileInformationByHandle(h_, FileRenameInfo, info, static_cast<DWORD>(size)))
      return RenameResult::Done;
    const DWORD err = GetLastError();
    return err == ERROR_ALREADY_EXISTS || err == ERROR_FILE_EXISTS ? RenameResult::Exists
                                                                   : RenameResult::Failed;
  }

 private:
  HANDLE h_;
};

}  // namespace

namespace {

// FILETIME counts 100 ns from 1601; the ports count nanoseconds from 1970.
int64_t FromFileTime(const FILETIME& ft) {
  const uint64_t ticks = (static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
  return (static_cast<int64_t>(ticks) - 116444736000000000) * 100;
}

std::unique_ptr<InFile> OpenForReading(const std::string& path, DWORD share) {
  HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return nullptr;
  // Only a disk file: a device ("NUL", "CON", "COM1"), a pipe or a console reads without end or
  // waits for input that may never come.
  if (GetFileType(h) != FILE_TYPE_DISK) {
    CloseHandle(h);
    SetLastError(ERROR_INVALID_FUNCTION);
    return nullptr;
  }
  // Without delete sharing nobody can rename or remove the file while it is open, nor put another
  // file in its place (a rename onto it needs delete access to it too); without write sharing
  // nobody can write it.
  return std::make_unique<WinInFile>(h, !(share & FILE_SHARE_DELETE));
}

}  // namespace

std::unique_ptr<InFile> WinFilePort::OpenRead(const std::string& path) {
  return OpenForReading(path, FILE_SHARE_READ);
}

std::unique_ptr<InFile> WinFilePort::OpenReadReplaceable(const std::string& path) {
  return OpenForReading(path, FILE_SHARE_READ | FILE_SHARE_DELETE);
}


bool WinFilePort::Probe(const std::string& path, FileStat* st) {
  *st = FileStat{};
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) {
    DWORD err = GetLastError();
    return err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND ||
           err == ERROR_INVALID_NAME || err == ERROR_BAD_NETPATH;
  }
  st->exists = true;
  st->directory = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  st->size = (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  st->mtime = FromFileTime(data.ftLastWriteTime);
  st->read_only = (data.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
  return true;
}

namespace {

// A folder, its drive or its share that is simply not there.
bool IsNotThere(DWORD err) {
  return err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND ||
         err == ERROR_BAD_NETPATH || err == ERROR_BAD_NET_NAME || err == ERROR_INVALID_DRIVE ||
         err == ERROR_NOT_READY;
}

}  // namespace

// ERROR_FILE_NOT_FOUND alone says the file is gone, and only while its folder is there:
// ERROR_PATH_NOT_FOUND, a drive that is not ready, a share that does not answer, access denied
// and the rest say that the file could not be looked at.
FileLook WinFilePort::Look(const std::string& path) {
  FileLook look;
  const std::string folder = FolderOfFullPath(path);
  if (folder.empty()) {
    look.result = LookResult::NotAPath;
    return look;
  }
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) {
    look.result = LookResult::Found;
    look.stat.exists = true;
    look.stat.directory = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    look.stat.size = (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    look.stat.mtime = FromFileTime(data.ftLastWriteTime);
    look.stat.read_only = (data.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
    return look;
  }
  DWORD err = GetLastError();
  if (err == ERROR_FILE_NOT_FOUND) {
    const DWORD dir = GetFileAttributesA(folder.c_str());
    if (dir != INVALID_FILE_ATTRIBUTES) {
      look.result = (dir & FILE_ATTRIBUTE_DIRECTORY) ? LookResult::NotFound : LookResult::NoFolder;
      return look;
    }
    err = GetLastError();
  }
  if (IsNotThere(err)) {
    look.result = LookResult::NoFolder;
  } else {
    look.result = LookResult::Failed;
    look.reason = SystemErrorText(err);
  }
  return look;
}

bool WinFilePort::Stat(const std::string& path, FileStat* st) {
  if (!Probe(path, st)) return false;
  if (!st->exists) return true;
  // The file index tells a replaced file from the one that stood there before.
  HANDLE h = CreateFileA(path.c_str(), FILE_READ_ATTRIBUTES,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h != INVALID_HANDLE_VALUE) {
    FileIndex(h, &st->identity);
    CloseHandle(h);
  }
  return true;
}

bool WinFilePort::Replace(const std::string& from, const std::string& to) {
  const DWORD old = GetFileAttributesA(to.c_str());
  if (old != INVALID_FILE_ATTRIBUTES) {
    // Windows refuses to replace a read-only file; Wine would replace it (and lose the mark).
    if (old & FILE_ATTRIBUTE_READONLY) {
      SetLastError(ERROR_ACCESS_DENIED);
      return false;
    }
    // The new file keeps what marks the old one and, being new content, the archive mark.
    const DWORD kept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
    if (!SetFileAttributesA(from.c_str(), (old & kept) | FILE_ATTRIBUTE_ARCHIVE)) return false;
  }
  // A program that holds the file open without delete sharing (a virus scanner, an indexer) stops
  // the replace until it lets go, which it does within moments: try again for about a second.
  const ULONGLONG start = GetTickCount64();
  for (DWORD pause = 10;; pause = pause < 160 ? pause * 2 : pause) {
    if (MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
      return true;
    const DWORD err = GetLastError();
    if (err != ERROR_SHARING_VIOLATION && err != ERROR_ACCESS_DENIED && err != ERROR_LOCK_VIOLATION)
      return false;
    if (GetTickCount64() - start >= 1000) {
      SetLastError(err);
      return false;
    }
    Sleep(pause);
  }
}

// Shared for deletion alone: no other program reads or writes the new file while it is open, and
// a rename by its path (PublishUnderLongName) may still give it a name the 8-bit text cannot.
std::unique_ptr<OutFile> WinFilePort::CreateNew(const std::string& path) {
  HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_DELETE, nullptr,
                         CREATE_NEW, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (h == INVALID_HANDLE_VALUE) return nullptr;
  return std::make_unique<WinOutFile>(h);
}

namespace {

// The attributes of an open file, asked of the file alone (GetFileInformationByHandle also asks
// the volume).
bool AttributesOf(HANDLE h, DWORD* attributes) {
  FILE_BASIC_INFO info;
  if (!GetFileInformationByHandleEx(h, FileBasicInfo, &info, sizeof info)) return false;
  *attributes = info.FileAttributes;
  return true;
}

bool DeleteByHandle(HANDLE h) {
  FILE_DISPOSITION_INFO info;
  info.DeleteFile = TRUE;
  return SetFileInformationByHandle(h, FileDispositionInfo, &info, sizeof info) != 0;
}

class WinLockedFile : public LockedFile {
 public:
  explicit WinLockedFile(HANDLE h) : h_(h) {}
  ~WinLockedFile() override {
    OVERLAPPED at = {};
    UnlockFileEx(h_, 0, 1, 0, &at);
    CloseHandle(h_);
  }
  WinLockedFile(const WinLockedFile&) = delete;
  WinLockedFile& operator=(const WinLockedFile&) = delete;

  bool Identity(uint64_t* identity) override { return FileIndex(h_, identity); }
  bool ReadAll(std::string* bytes) override {
    bytes->clear();
    if (!Seek(0, FILE_BEGIN)) return false;
    char buf[4096];
    for (;;) {
      DWORD got = 0;
      if (!ReadFile(h_, buf, sizeof buf, &got, nullptr)) return false;
      if (got == 0) return true;
      bytes->append(buf, got);
    }
  }
  bool Rewrite(std::string_view bytes) override {
    return Seek(0, FILE_BEGIN) && Write(bytes) && SetEndOfFile(h_) != 0;
  }
  bool Append(std::string_view bytes) override { return Seek(0, FILE_END) && Write(bytes); }
  bool Remove() override { return DeleteByHandle(h_); }

 private:
  bool Seek(LONGLONG to, DWORD from) {
    LARGE_INTEGER at;
    at.QuadPart = to;
    return SetFilePointerEx(h_, at, nullptr, from) != 0;
  }
  bool Write(std::string_view bytes) {
    const char* p = bytes.data();
    size_t n = bytes.size();
    while (n > 0) {
      DWORD written = 0;
      const DWORD chunk = n > 0x40000000 ? 0x40000000 : static_cast<DWORD>(n);
      if (!WriteFile(h_, p, chunk, &written, nullptr) || written == 0) return false;
      p += written;
      n -= written;
    }
    return true;
  }
  HANDLE h_;
};

// A folder held open for a run: every path goes on to the port that made it, whose paths stay
// valid as long as the folder cannot be renamed or replaced.
class WinHeldFolder : public ForwardingFilePort {
 public:
  WinHeldFolder(FilePort& port, std::string folder, HANDLE h)
      : ForwardingFilePort(port), folder_(std::move(folder)), h_(h) {}
  ~WinHeldFolder() override { CloseHandle(h_); }
  WinHeldFolder(const WinHeldFolder&) = delete;
  WinHeldFolder& operator=(const WinHeldFolder&) = delete;

  bool Stat(const std::string& path, FileStat* st) override {
    return Inner().Stat(path, st) && Unlinked(path, st);
  }
  bool Probe(const std::string& path, FileStat* st) override {
    return Inner().Probe(path, st) && Unlinked(path, st);
  }

 private:
  // A symbolic link directly in the folder is no regular file, wherever it leads.
  bool Unlinked(const std::string& path, FileStat* st) {
    if (!st->exists || st->directory || path.size() <= folder_.size() ||
        !StartsWithNoCase(path, folder_) ||
        path.find_first_of("\\/", folder_.size()) != std::string::npos)
      return true;
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT))
      st->special = true;
    return true;
  }
  std::string folder_;  // with its final separator
  HANDLE h_;
};

}  // namespace

std::unique_ptr<LockedFile> WinFilePort::OpenLocked(const std::string& path, LockOpen how,
                                                    uint32_t waitMs, LockOutcome* outcome) {
  *outcome = LockOutcome::Failed;
  const DWORD access = GENERIC_READ | GENERIC_WRITE | (how == LockOpen::Any ? 0 : DELETE);
  const DWORD disposition =
      how == LockOpen::Any ? OPEN_ALWAYS : how == LockOpen::New ? CREATE_NEW : OPEN_EXISTING;
  // Shared for everything: other holders open it too, to wait for its lock.
  HANDLE h = CreateFileA(path.c_str(), access,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         disposition, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) return nullptr;
  DWORD attributes = 0;
  if (GetFileType(h) != FILE_TYPE_DISK || !AttributesOf(h, &attributes) ||
      (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))) {
    CloseHandle(h);
    return nullptr;
  }
  const ULONGLONG start = GetTickCount64();
  for (DWORD pause = 1;; pause = pause < 16 ? pause * 2 : pause) {
    OVERLAPPED at = {};
    if (LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) break;
    const DWORD err = GetLastError();
    const ULONGLONG waited = GetTickCount64() - start;
    if (err != ERROR_LOCK_VIOLATION || waited >= waitMs) {
      if (err == ERROR_LOCK_VIOLATION) *outcome = LockOutcome::Busy;
      CloseHandle(h);
      return nullptr;
    }
    Sleep(static_cast<DWORD>(std::min<ULONGLONG>(pause, waitMs - waited)));
  }
  *outcome = LockOutcome::Locked;
  return std::make_unique<WinLockedFile>(h);
}

// Write access as well as delete access: Windows refuses an open without sharing while any other
// open of the file stands, but Wine compares the other opens' access with this one's sharing only
// for an open that asks to write.
RemoveOutcome WinFilePort::RemoveUnheld(const std::string& path, uint64_t identity) {
  HANDLE h = CreateFileA(path.c_str(), DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_DATA, 0, nullptr,
                         OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS,
                         nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD err = GetLastError();
    if (err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND) return RemoveOutcome::Gone;
    return err == ERROR_SHARING_VIOLATION ? RemoveOutcome::Held : RemoveOutcome::Failed;
  }
  RemoveOutcome out = RemoveOutcome::Failed;
  DWORD attributes = 0;
  uint64_t index = 0;
  if (!AttributesOf(h, &attributes) || !FileIndex(h, &index)) {
    out = RemoveOutcome::Failed;
  } else if ((attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) ||
             index != identity) {
    out = RemoveOutcome::NotThatFile;
  } else {
    out = DeleteByHandle(h) ? RemoveOutcome::Removed : RemoveOutcome::Failed;
  }
  CloseHandle(h);
  return out;
}

std::string WinFilePort::FinalPath(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT))
    return path;
  HANDLE h = CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return path;
  std::string out(MAX_PATH, '\0');
  DWORD n = GetFinalPathNameByHandleA(h, &out[0], static_cast<DWORD>(out.size()),
                                      FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  if (n >= out.size()) {
    out.assign(n + 1, '\0');
    n = GetFinalPathNameByHandleA(h, &out[0], static_cast<DWORD>(out.size()),
                                  FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  }
  CloseHandle(h);
  if (n == 0 || n >= out.size()) return path;
  out.resize(n);
  if (out.compare(0, 8, "\\\\?\\UNC\\") == 0) return "\\\\" + out.substr(8);
  if (out.compare(0, 4, "\\\\?\\") == 0) return out.substr(4);
  return out;
}

std::unique_ptr<FilePort> WinFilePort::HoldFolder(const std::string& folder) {
  std::string held = folder;
  if (held.empty() || (held.back() != '\\' && held.back() != '/')) held += '\\';
  // Read access, so that the open counts in the sharing checks (an open for attributes alone
  // does not); no delete sharing, so that nobody may rename or remove the folder meanwhile.
  HANDLE h = CreateFileA(held.c_str(), FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE,
                         nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return nullptr;
  return std::make_unique<WinHeldFolder>(*this, std::move(held), h);
}

bool WinFilePort::FreeSpace(const std::string& folder, uint64_t* bytes) {
  ULARGE_INTEGER avail;
  if (!GetDiskFreeSpaceExA(folder.c_str(), &avail, nullptr, nullptr)) return false;
  *bytes = avail.QuadPart;
  return true;
}

std::string WinAnsiCodec::Name() const { return "windows-" + std::to_string(GetACP()); }

uint32_t WinAnsiCodec::Number() const { return GetACP(); }

bool WinAnsiCodec::FromUtf8(const std::string& utf8, std::string* out) const {
  out->clear();
  if (utf8.empty()) return true;
  int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(),
                              static_cast<int>(utf8.size()), nullptr, 0);
  if (n <= 0) return false;
  std::wstring wide(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), static_cast<int>(utf8.size()),
                      &wide[0], n);
  // No best fit: a character that the code page lacks is a failure, not a look-alike.
  BOOL lost = FALSE;
  int m = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), n, nullptr, 0, nullptr,
                              &lost);
  if (m <= 0 || lost) return false;
  out->assign(static_cast<size_t>(m), '\0');
  WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), n, &(*out)[0], m, nullptr,
                      &lost);
  return !lost;
}

std::string WinAnsiCodec::ToUtf8(const std::string& text) const {
  if (text.empty()) return std::string();
  int n = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  if (n <= 0) return std::string();
  std::wstring wide(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), &wide[0], n);
  int m = WideCharToMultiByte(CP_UTF8, 0, wide.data(), n, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(m > 0 ? m : 0), '\0');
  if (m > 0) WideCharToMultiByte(CP_UTF8, 0, wide.data(), n, &out[0], m, nullptr, nullptr);
  return out;
}

bool WinWidePathPort::ToAnsi(const std::u16string& text, std::string* out) {
  out->clear();
  if (text.empty()) return true;
  const wchar_t* wide = reinterpret_cast<const wchar_t*>(text.data());
  const int n = static_cast<int>(text.size());
  int m = WideCharToMultiByte(CP_ACP, 0, wide, n, nullptr, 0, nullptr, nullptr);
  if (m <= 0) return false;
  out->assign(static_cast<size_t>(m), '\0');
  WideCharToMultiByte(CP_ACP, 0, wide, n, &(*out)[0], m, nullptr, nullptr);
  // It fits when it comes back unchanged: a character the code page lacks turns into '?' or a
  // look-alike, and either one names another file. (The used-default flag would miss the
  // look-alikes, and the UTF-8 code page has none.)
  int back = MultiByteToWideChar(CP_ACP, 0, out->data(), m, nullptr, 0);
  if (back != n) return false;
  std::wstring again(static_cast<size_t>(back), L'\0');
  MultiByteToWideChar(CP_ACP, 0, out->data(), m, &again[0], back);
  return again.compare(0, again.size(), wide, static_cast<size_t>(n)) == 0;
}

std::u16string WinWidePathPort::ShortPath(const std::u16string& path) {
  const wchar_t* wide = reinterpret_cast<const wchar_t*>(path.c_str());
  DWORD n = GetShortPathNameW(wide, nullptr, 0);
  if (n == 0) return std::u16string();
  std::u16string out(n, u'\0');
  DWORD got = GetShortPathNameW(wide, reinterpret_cast<wchar_t*>(&out[0]), n);
  if (got == 0 || got >= n) return std::u16string();
  out.resize(got);
  return out;
}

namespace {

std::wstring WideOfAnsi(const std::string& text) {
  if (text.empty()) return std::wstring();
  const int n = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  if (n <= 0) return std::wstring();
  std::wstring wide(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), &wide[0], n);
  return wide;
}

size_t WideNameStart(const std::wstring& path) {
  const size_t sep = path.find_last_of(L"\\/");
  return sep == std::wstring::npos ? 0 : sep + 1;
}

}  // namespace

bool PublishUnderLongName(const std::string& source, const std::string& partial,
                          std::string* published) {
  const std::wstring from = WideOfAnsi(source);
  const std::wstring given = from.substr(WideNameStart(from));
  // Only a name of the 8.3 shape can be an alias; any other is the file's own long name. ('*' and
  // '?' name no file, and would be patterns to the look.)
  if (given.empty() || !HasShortNameShape(std::u16string(given.begin(), given.end())) ||
      given.find_first_of(L"*?") != std::wstring::npos)
    return false;
  WIN32_FIND_DATAW found;
  const HANDLE look = FindFirstFileW(from.c_str(), &found);
  if (look == INVALID_HANDLE_VALUE) return false;
  FindClose(look);
  const std::wstring longName = found.cFileName;
  if (longName.empty() || _wcsicmp(longName.c_str(), given.c_str()) == 0)
    return false;  // the source is named by its own name
  // A long name that the code page can write would have been stored itself: only a name that it
  // cannot write is given to the copy this way.
  WinWidePathPort names;
  std::string ansi;
  const std::u16string longName16(longName.begin(), longName.end());
  if (names.ToAnsi(longName16, &ansi)) return false;
  const std::wstring temp = WideOfAnsi(partial);
  if (temp.empty()) return false;
  const std::wstring target = temp.substr(0, WideNameStart(temp)) + longName;
  if (!MoveFileExW(temp.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH)) return false;
  // The copy's 8-bit path: its short path, where the volume makes short names and it fits.
  const std::string shortPath =
      AnsiPathOf(names, std::u16string(target.begin(), target.end()));
  if (shortPath.empty()) {
    // No name the play list's text can hold: the copy goes back to be named the usual way.
    if (MoveFileExW(target.c_str(), temp.c_str(), MOVEFILE_WRITE_THROUGH)) return false;
    // It stays under the long name: shown as the code page writes it, a '?' for each character
    // it lacks.
    const int m = WideCharToMultiByte(CP_ACP, 0, target.data(), static_cast<int>(target.size()),
                                      nullptr, 0, nullptr, nullptr);
    published->assign(static_cast<size_t>(m > 0 ? m : 0), '\0');
    if (m > 0)
      WideCharToMultiByte(CP_ACP, 0, target.data(), static_cast<int>(target.size()),
                          &(*published)[0], m, nullptr, nullptr);
    return true;
  }
  *published = shortPath;
  return true;
}

bool WinFilePort::Remove(const std::string& path) { return DeleteFileA(path.c_str()) != 0; }

bool WinFilePort::MakeDir(const std::string& path) {
  return CreateDirectoryA(path.c_str(), nullptr) != 0;
}

int64_t WinFilePort::Now() {
  FILETIME ft;
  GetSystemTimeAsFileTime(&ft);
  return FromFileTime(ft);
}

std::vector<FoundFile> WinFilePort::FindFiles(const std::string& folder, const std::string& prefix) {
  std::vector<FoundFile> out;
  std::string pattern = folder;
  if (!pattern.empty() && pattern.back() != '\\' && pattern.back() != '/' && pattern.back() != ':')
    pattern += '\\';
  pattern += prefix + "*";
  WIN32_FIND_DATAA d;
  HANDLE h = FindFirstFileA(pattern.c_str(), &d);
  if (h == INVALID_HANDLE_VALUE) return out;
  do {
    if (d.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
    // The pattern also matches short (8.3) names: keep the long names that begin with prefix.
    const std::string name = d.cFileName;
    if (name.size() < prefix.size() ||
        CompareStringA(LOCALE_INVARIANT, NORM_IGNORECASE, name.c_str(), static_cast<int>(prefix.size()),
                       prefix.c_str(), static_cast<int>(prefix.size())) != CSTR_EQUAL)
      continue;
    out.push_back({name, FromFileTime(d.ftLastWriteTime)});
  } while (FindNextFileA(h, &d));
  FindClose(h);
  return out;
}

std::string WinClockPort::LongTimeText() {
  char buf[128];
  int n = GetTimeFormatA(LOCALE_USER_DEFAULT, 0, nullptr, nullptr, buf, sizeof buf);
  return n > 0 ? std::string(buf) : std::string();
}

std::string WinClockPort::ShortDateText() {
  char buf[128];
  int n = GetDateFormatA(LOCALE_USER_DEFAULT, DATE_SHORTDATE, nullptr, nullptr, buf, sizeof buf);
  return n > 0 ? std::string(buf) : std::string();
}

uint32_t WinClockPort::MillisecondsOfDay() {
  SYSTEMTIME t;
  GetLocalTime(&t);
  return ((t.wHour * 60u + t.wMinute) * 60u + t.wSecond) * 1000u + t.wMilliseconds;
}

char WinClockPort::DecimalSeparator() {
  char buf[8];
  return GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, buf, sizeof buf) > 1 ? buf[0] : '.';
}

uint64_t WinClockPort::TickMs() { return GetTickCount64(); }

void WinPumpPort::ProcessMessages() {
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      PostQuitMessage(static_cast<int>(msg.wParam));
      break;
    }
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
}

namespace {

struct Job {
  explicit Job(const std::function<bool()>* r = nullptr) : run(r) {}
  const std::function<bool()>* run;
  bool result = false;
  std::exception_ptr error;  // what the job raised: raised again on the caller's thread
};

DWORD WINAPI RunJob(void* param) {
  Job* job = static_cast<Job*>(param);
  try {
    job->result = (*job->run)();
  } catch (...) {
    job->result = false;
    job->error = std::current_exception();
  }
  return 0;
}

// Runs the caller's work beside a job; what it raised, to be raised once the job has ended.
std::exception_ptr RunBeside(const std::function<void()>& beside) {
  if (!beside) return nullptr;
  try {
    beside();
  } catch (...) {
    return std::current_exception();
  }
  return nullptr;
}

bool JobResult(const Job& job) {
  if (job.error) std::rethrow_exception(job.error);
  return job.result;
}

// A job's wait looks at the messages this often: a job that ends sooner (the flush of a small
// file) is waited for without a look.
constexpr DWORD kJobLookMs = 5;

// Waits for `object`, looking at the messages every kJobLookMs meanwhile.
void WaitWhileLooking(HANDLE object, const std::function<void()>& look) {
  while (WaitForSingleObject(object, kJobLookMs) == WAIT_TIMEOUT) look();
}

}  // namespace

// The port's job thread: it waits for a job, runs it and says so; `quit` ends it. The two threads
// hand the job over through a lock and a condition variable, which cost the system no round trip
// where a kernel event costs one for each set and each wait.
struct WinPumpPort::JobThread {
  HANDLE thread = nullptr;
  SRWLOCK lock = SRWLOCK_INIT;
  CONDITION_VARIABLE changed = CONDITION_VARIABLE_INIT;
  Job job;
  bool pending = false, done = false, quit = false;  // under `lock`
  bool busy = false;                                 // the calling thread's own

  static DWORD WINAPI Main(void* param) {
    JobThread* self = static_cast<JobThread*>(param);
    AcquireSRWLockExclusive(&self->lock);
    for (;;) {
      while (!self->pending && !self->quit)
        SleepConditionVariableSRW(&self->changed, &self->lock, INFINITE, 0);
      if (self->quit) break;
      self->pending = false;
      ReleaseSRWLockExclusive(&self->lock);
      RunJob(&self->job);
      AcquireSRWLockExclusive(&self->lock);
      self->done = true;
      WakeAllConditionVariable(&self->changed);
    }
    ReleaseSRWLockExclusive(&self->lock);
    return 0;
  }
  // Hands `run` over, does `beside` meanwhile and waits for the job's end, looking at the
  // messages every kJobLookMs. Returns what `beside` raised.
  std::exception_ptr Run(const std::function<bool()>& run, const std::function<void()>& look,
                         const std::function<void()>& beside) {
    AcquireSRWLockExclusive(&lock);
    job = Job(&run);
    done = false;
    pending = true;
    WakeAllConditionVariable(&changed);
    ReleaseSRWLockExclusive(&lock);
    std::exception_ptr besideError = RunBeside(beside);
    AcquireSRWLockExclusive(&lock);
    while (!done) {
      if (SleepConditionVariableSRW(&changed, &lock, kJobLookMs, 0)) continue;
      ReleaseSRWLockExclusive(&lock);
      look();  // a job asked for by a handled message gets a thread of its own (busy)
      AcquireSRWLockExclusive(&lock);
    }
    ReleaseSRWLockExclusive(&lock);
    return besideError;
  }
  ~JobThread() {
    if (!thread) return;
    AcquireSRWLockExclusive(&lock);
    quit = true;
    WakeAllConditionVariable(&changed);
    ReleaseSRWLockExclusive(&lock);
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
  }
};

WinPumpPort::WinPumpPort() = default;
WinPumpPort::~WinPumpPort() = default;

bool WinPumpPort::RunWhileLooking(const std::function<bool()>& run,
                                  const std::function<void()>& look,
                                  const std::function<void()>& beside) {
  if (!jobs_) {
    auto jobs = std::make_unique<JobThread>();
    jobs->thread = CreateThread(nullptr, 0, &JobThread::Main, jobs.get(), 0, nullptr);
    if (jobs->thread) jobs_ = std::move(jobs);
  }
  if (jobs_ && !jobs_->busy) {
    jobs_->busy = true;
    const std::exception_ptr besideError = jobs_->Run(run, look, beside);
    jobs_->busy = false;
    if (besideError) std::rethrow_exception(besideError);
    return JobResult(jobs_->job);
  }
  // A job asked for by a message handled while the thread is busy: a thread of its own.
  Job job(&run);
  HANDLE thread = CreateThread(nullptr, 0, RunJob, &job, 0, nullptr);
  if (!thread) {  // no thread to be had: wait for it here
    if (beside) beside();
    return run();
  }
  const std::exception_ptr besideError = RunBeside(beside);
  WaitWhileLooking(thread, look);
  CloseHandle(thread);
  if (besideError) std::rethrow_exception(besideError);
  return JobResult(job);
}

bool WinPumpPort::HandleNextMessage() {
  MSG msg;
  BOOL got = GetMessageA(&msg, nullptr, 0, 0);
  if (got == 0) {
    PostQuitMessage(static_cast<int>(msg.wParam));  // leave it for the loop that owns the thread
    return false;
  }
  if (got < 0) return false;
  TranslateMessage(&msg);
  DispatchMessageA(&msg);
  return true;
}

static_assert(box_flag::kYesNo == MB_YESNO && box_flag::kIconStop == MB_ICONERROR &&
                  box_flag::kIconWarning == MB_ICONWARNING &&
                  box_flag::kIconInformation == MB_ICONINFORMATION &&
                  box_flag::kTopmost == MB_TOPMOST && box_flag::kOk == MB_OK,
              "message-box flags");

BoxAnswer WinMessageBoxPort::Show(const std::string& text, const std::string& caption,
                                  BoxIcon icon, BoxButtons buttons, bool topmost) {
  switch (MessageBoxA(nullptr, text.c_str(), caption.c_str(), MessageBoxStyle(icon, buttons, topmost))) {
    case IDOK: return BoxAnswer::Ok;
    case IDYES: return BoxAnswer::Yes;
    case IDNO: return BoxAnswer::No;
    default: return BoxAnswer::Other;
  }
}

}  // namespace brsm
