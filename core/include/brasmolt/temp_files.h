// Temporary files beside the files we write: names drawn afresh for each file, and the records
// that prove which of them we made.
//
// A name alone proves nothing: a user's file may look like ours. So every temporary file is noted
// in a record while it exists, with its identity, and a later writer removes only what a record
// names, only while it is still that file, and only when no writer holds it open (FilePort::
// RemoveUnheld). A record is a file held under its lock by the writer that keeps it, so that it
// outlives a killed writer and a live writer's record is left alone: the play list's lock file for
// the play list's own temporary file, and a record of each copy run in its target folder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "brasmolt/ports.h"

namespace brsm {

// `digits` lower-case hexadecimal digits (at most 8), drawn afresh at each call: two calls in one
// process never give the same ones in a row, and other processes start elsewhere. A name made
// with them may still be taken: create the file exclusively and draw again on a clash.
std::string TemporaryDigits(size_t digits);
// Whether text holds lower-case hexadecimal digits only from `from` to its end (and at least one).
bool AreTemporaryDigits(const std::string& text, size_t from);

// A file a record names: its name in the record's folder and its identity (FileStat::identity).
struct RecordedFile {
  uint64_t identity = 0;
  std::string name;
};
// A record's line: the identity in 16 hexadecimal digits, a tab, the name, CR LF.
std::string TemporaryRecordLine(uint64_t identity, const std::string& name);
// The files a record's lines name; a line that is not one of ours is passed over.
std::vector<RecordedFile> ParseTemporaryRecord(const std::string& text);

// The temporary files of one run in one folder (the copies under way of a copy run), noted in a
// record file of the run's own, "~brsm-XXXXXXXX.run", made at the first file and held under its
// lock while the run lives. Every call on one object comes from one thread.
class TemporaryRecord {
 public:
  // folder: ends with its separator. `files` reaches the folder (a held folder, for a run).
  TemporaryRecord(FilePort& files, std::string folder);
  // The record goes when every file it noted is gone under its name (renamed or removed);
  // otherwise it stays, for the next run in the folder to clean up.
  ~TemporaryRecord();
  TemporaryRecord(const TemporaryRecord&) = delete;
  TemporaryRecord& operator=(const TemporaryRecord&) = delete;

  // Creates a new file of that name in the folder (FilePort::CreateNew) and notes it. Null when
  // it could not be created; a file that could not be noted is removed again (null too).
  std::unique_ptr<OutFile> CreateNew(const std::string& name);
  // The file of that name that this record noted is gone under its name: renamed or removed.
  void Done(const std::string& name);

 private:
  bool OpenRecord();
  FilePort& files_;
  std::string folder_;
  std::unique_ptr<LockedFile> record_;
  std::string recordName_;
  std::vector<std::string> open_;  // noted, not done yet
  bool failed_ = false;            // no record could be made: nothing more is created
};

// Whether a name is that of a run's record: "~brsm-", 8 lower-case hexadecimal digits, ".run".
bool IsTemporaryRecordName(const std::string& name);

// Removes what killed runs left in `folder` (ending with its separator): for each run's record
// that no live run holds, the files it names that are still the files it noted and that nobody
// holds open, and then the record itself, once nothing it names is left.
void RemoveLeftTemporaries(FilePort& files, const std::string& folder);

}  // namespace brsm
