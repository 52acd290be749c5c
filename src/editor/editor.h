// The journal file editor: lists, reads, validates and saves the ".ledger"
// files of the journal's directory and keeps a timestamped backup of every
// saved version. Only plain names of entries directly in that directory are
// ever used; every other name is refused before the file system is touched.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/json.h"
#include "ledger/ledger.h"
#include "utils/error.h"
#include "utils/result.h"

namespace movra::config {
class Config;
}
namespace movra::store {
class Store;
}

namespace movra::editor {

struct LedgerFile {
  std::string Name;
  std::string Content;
  // Backup names, newest first; absent when read without them.
  std::optional<std::vector<std::string>> Versions;
  // ContentHash of Content: what a save names as the text it was based on.
  std::string Hash;
};

// A short fingerprint of a file's text ("<size>-<16 hex digits>"), for
// telling whether a file changed since a client read it.
std::string ContentHash(std::string_view content);

bool WriteJSON(json::Writer& w, const LedgerFile& f);

// Why a request was not carried out: InvalidInput for a refused name,
// NotFound for a missing file, IO for a file-system failure, Busy for too
// many checks at once.
using Failure = movra::Error;

// The directory part of the configured journal path ("." for a bare name).
// Names that are links leading out of it are refused (status 400) for
// reading, saving and deleting backups, and left out of the listings.
std::filesystem::path JournalDir(const config::Config& config);

// What a name may denote: a journal file (ends in ".ledger"), or a journal
// file or one of its backups ("<file>.backup.<stamp>").
enum class NameUse { Journal, JournalOrBackup };

// Refuses (InvalidInput) anything but a plain entry name of the accepted kind.
std::optional<Failure> CheckName(std::string_view name, NameUse use);

// True for "<journal>.backup.<YYYY-MM-DD-HH-MM-SS.mmm>" where journal is name.
bool IsBackupOf(std::string_view entry, std::string_view name);

// The backup suffix for a save at t: local time to the millisecond,
// "2023-06-28-14-05-09.123"; fixed widths make byte order time order.
std::string BackupStamp(std::chrono::system_clock::time_point t);

struct Files {
  std::vector<LedgerFile> Files;
  std::vector<std::string> Accounts;
  std::vector<std::string> Payees;
  std::vector<std::string> Commodities;
};

bool WriteJSON(json::Writer& w, const Files& f);
// The same text written into out, handed to take a piece at a time
// (json::HandOver); the caller takes what out holds at the end. A journal
// of millions of postings is tens of megabytes: its listing is never held
// whole beside its escaped copy.
bool WriteJSON(std::string& out, const Files& f, const json::Take& take);

// Every ".ledger" file of the journal directory with content and versions,
// and the distinct accounts, payees and commodities of the postings, all
// from one state: never amid a save (takes the store's read guard).
Result<Files> GetFiles(store::Store& store);
// The same for a caller that holds store.JournalChange() shared and then a
// read guard.
Result<Files> ListFiles(store::Store& store);

// A stamp of what the listing reads from the journal's folder, taken from
// the directory's entries and the status of the files named like journals
// or backups, without reading their contents: it changes whenever the
// folder's part of GetFiles' answer may have. None while a listed file
// changed too lately for its times to show a further change.
std::optional<std::string> ListingStamp(const config::Config& config);

// A journal file or backup, without versions.
Result<LedgerFile> GetFile(const store::Store& store, const std::string& name);

// Validates content with the configured backend on a temporary file in the
// journal directory (so relative includes resolve). Text that the guard
// refuses (code, options, includes that leave the folder) is refused with
// status 400 before any program sees it; the include lines of the file
// `name` on disk may stay.
Result<ledger::ValidationResult> ValidateFile(const store::Store& store, const std::string& name,
                                              const std::string& content);

struct SaveResult {
  std::vector<ledger::LedgerFileError> Errors;
  bool Saved = false;
  // With versions: the file after a save, or as it is on disk now when a
  // save was refused because it changed since.
  std::optional<LedgerFile> File;
  // Saved, but reading the journal afterwards failed: the program's message.
  std::optional<std::string> SyncError;
  // Nothing written: why, with the answer's status (409 changed since, 403
  // read-only, 500 a failed write); Status 200 without an Error.
  int Status = 200;
  std::optional<std::string> Error;
  // A refused save's own text, beside the file's, for a merge.
  std::optional<std::string> Sent;
};

bool WriteJSON(json::Writer& w, const SaveResult& r);

// Validates the journal with the new text, backs up the current content,
// replaces the file atomically and re-syncs the journal. `base` is the
// ContentHash of the text the save was based on: a file that changed since
// is not written (Status 409, the file as it is now in File).
Result<SaveResult> SaveFile(store::Store& store, const std::string& name,
                            const std::string& content, const std::string& base);

// The file's text on disk with `text` added at its end: one blank line
// between them, one newline at the end.
std::string Appended(std::string_view current, std::string_view text);

// Adds journal entries at the end of a journal file as it is on disk now,
// under the journal-change lock: guard, validation, backup, write and sync
// as a save does, so that nothing written meanwhile by another program is
// lost. A refused append writes nothing.
Result<SaveResult> AppendFile(store::Store& store, const std::string& name,
                              const std::string& text);

// Deletes every backup of a journal file; answers the file with its versions.
// Every backup is tried: when one cannot be deleted, the error comes with
// the names of those that were (in the value).
struct Deletion {
  LedgerFile File;
  std::vector<std::string> Deleted;
};
Result<Deletion> DeleteBackups(const store::Store& store, const std::string& name);

// The file at path, named by its last element, without versions.
Result<LedgerFile> ReadLedgerFile(const std::filesystem::path& path);
// The same with the backups found in dir, newest first.
Result<LedgerFile> ReadLedgerFileWithVersions(const std::filesystem::path& dir,
                                              const std::filesystem::path& path);

}  // namespace movra::editor
