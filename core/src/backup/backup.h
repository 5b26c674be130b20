#pragma once

#include "error/result.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Backups are plain copies of the store's database file. This header holds what needs no application
// state: names, the inspection of a chosen file and the private copies the restore works on.

// What an inspection found: the live records of each kind, and the file's last-write time in
// milliseconds since 1970 (none when it cannot be read or lies before 1970).
struct BackupSummary {
    std::uint64_t tenants = 0;
    std::uint64_t folders = 0;
    std::uint64_t connections = 0;
    std::uint64_t credentials = 0;
    std::optional<std::int64_t> modified;

    bool operator==(BackupSummary const&) const = default;
};

// "%Y-%m-%d_%H-%M" in local time: minutes, no seconds, so names made within one minute agree.
std::string backup_timestamp(std::chrono::system_clock::time_point time);
// "vantorel-{stamp}.db"
std::string backup_file_name(std::string_view stamp);
// "vantorel-vor-wiederherstellung-{stamp}.db" for attempt 1, then "…-{stamp}-2.db", "-3", …
std::string safety_copy_name(std::string_view stamp, unsigned attempt);

// The folder of `dir` when it holds more than white space, used exactly as given; otherwise none.
std::optional<std::filesystem::path> chosen_backup_folder(std::optional<std::string> const& dir);
// "{documents}/Olvande-Sicherungen".
std::filesystem::path default_backup_folder(std::filesystem::path const& documents);

// The io_error_text of the path, the reply to a file that cannot be read or copied.
CoreError file_error(std::filesystem::path const& path, int error_number);

// Checks `file` on a copy of its own at `copy` (a new name, "vantorel-inspect-{token}.db" in the
// private temporary folder) and summarises it. The file itself is only read, and only when it is a
// regular file. Failures are ready texts (Invalid) or the store's error of the copy:
//   cannot be read or copied          io_error_text of {file}
//   not a regular file                "{file}: Keine reguläre Datei."
//   the copy cannot be written        io_error_text of {copy}
//   not a database, damaged, or any
//   object the program does not make  "Die Datei ist keine Olvande-Sicherung."
//   newer schema than this program    "Die Sicherung stammt aus einer neueren Version von Olvande …"
//   no vault.wrapped_key              "Die Sicherung enthält keinen Tresor."
// The copy and its -wal and -shm are gone again when the call returns, except after a failed copy.
Result<BackupSummary> inspect_backup(std::filesystem::path const& file, std::filesystem::path const& copy);

enum class SchemaCheck {
    // Exactly the tables, indexes and texts the schema scripts make up to the file's user_version.
    Own,
    // A user_version above this program's.
    Newer,
    // Anything else: another table, an index, view or trigger of its own, a changed definition.
    Foreign,
};
// Reads the schema of the database at `file` without running anything the file defines. A file that
// SQLite cannot read is the Db error.
Result<SchemaCheck> check_own_schema(std::filesystem::path const& file);

// A file of ours, created 0600 and exclusively, removed with the object unless kept.
class PrivateFile {
public:
    // Copies the regular file `source` into the new file `target` (which must not exist) and flushes
    // it to disk. The source is opened without blocking and copied up to the size it had when opened,
    // so a pipe, a device or a file that keeps growing never holds the caller. Failures to read are
    // file_error(source, …), failures to write file_error(target, …); a partial copy is removed.
    static Result<PrivateFile> copy_of(
        std::filesystem::path const& source, std::filesystem::path const& target);

    PrivateFile(PrivateFile&& other) noexcept;
    PrivateFile& operator=(PrivateFile&&) = delete;
    PrivateFile(PrivateFile const&) = delete;
    PrivateFile& operator=(PrivateFile const&) = delete;
    ~PrivateFile();

    std::filesystem::path const& path() const { return m_path; }
    // Someone else has taken the file (renamed it into place); it is no longer removed.
    void keep() { m_keep = true; }

private:
    explicit PrivateFile(std::filesystem::path path)
        : m_path(std::move(path))
    {
    }

    std::filesystem::path m_path;
    bool m_keep = false;
};

// Flushes a folder's entries (renames, new names) to disk.
Result<void> sync_folder(std::filesystem::path const& folder);

// A restore of the live database file "vantorel.db" in a data folder, written down before any of its
// files exists, so that a start after a crash or power cut finds it (settle_cut_off_restore). The
// live name always holds the previous or the restored file: the previous file first gets a second
// name, then the restored one is renamed over the live name in one step.
class RestoreJournal {
public:
    // Writes the journal with fresh names for the incoming and the previous file.
    static Result<RestoreJournal> begin(std::filesystem::path const& data_dir);

    RestoreJournal(RestoreJournal&& other) noexcept;
    RestoreJournal& operator=(RestoreJournal&&) = delete;
    RestoreJournal(RestoreJournal const&) = delete;
    RestoreJournal& operator=(RestoreJournal const&) = delete;
    // A restore that never swapped its file in leaves nothing behind; one that did and was not
    // finished or put back keeps its journal for the next start.
    ~RestoreJournal();

    std::filesystem::path const& live() const { return m_live; }
    // Where the restored file is to be made: ".vantorel-wiederherstellung-{token}.db".
    std::filesystem::path const& incoming() const { return m_incoming; }

    // The live file must exist and be closed. Refuses (EBUSY) while its write-ahead log holds
    // anything, removes its -shm and empty -wal, gives it the second name ".vantorel-vorher-{token}.db"
    // and renames the incoming file over the live name. A failure leaves the live file in place.
    // `reached` is told "linked" and "renamed" (a test stops the program there).
    Result<void> swap_in(std::function<void(std::string_view)> const& reached);
    // Undoes swap_in: the previous file returns to the live name, without the restored file's -wal
    // and -shm. Recorded in the journal first ("putting-back"), so a start after a crash completes it.
    Result<void> put_back(std::function<void(std::string_view)> const& reached);
    // The restore is complete: the previous file's second name and the journal go.
    void finish();
    // The restored file holds the live name and was neither finished nor put back.
    bool swapped_in() const { return m_state == State::Swapped; }
    // Records the safety copy of the previous data before its finished hidden copy `temporary` is
    // moved to the name, so that a start after a crash names it, or removes it when the previous data
    // stays. A name that an earlier file holds is never taken for the copy: the start sees that the
    // hidden copy was not moved there.
    Result<void> name_safety_copy(
        std::filesystem::path const& temporary, std::filesystem::path const& safety_copy);

private:
    // Writes the journal with its third line, how far the restore got.
    Result<void> record(std::string_view phase);

    RestoreJournal(std::filesystem::path live, std::filesystem::path journal, std::filesystem::path incoming,
        std::filesystem::path previous)
        : m_live(std::move(live))
        , m_journal(std::move(journal))
        , m_incoming(std::move(incoming))
        , m_previous(std::move(previous))
    {
    }

    enum class State { Pending, Swapped, Done };

    std::filesystem::path m_live;
    std::filesystem::path m_journal;
    std::filesystem::path m_incoming;
    std::filesystem::path m_previous;
    std::filesystem::path m_safety;
    std::filesystem::path m_safety_temporary;
    std::string m_phase;
    State m_state = State::Pending;
};

// What a start found of a restore that was cut off.
enum class SettledRestore {
    // No journal: nothing was cut off.
    None,
    // The live file had not been replaced, or was being put back: the previous data stays.
    Undone,
    // The restored file had taken the live name: it stays, and the remembered key of the previous
    // vault ("vault.dpapi") goes, as after a restore that ran to its end.
    Finished,
};
struct RestoreSettlement {
    SettledRestore settled = SettledRestore::None;
    // The safety copy of the data from before a finished restore, when it was made; an undone
    // restore's copy is removed.
    std::optional<std::filesystem::path> safety_copy;
};
// Runs at start, before the live database is opened: settles a restore whose journal is still in
// `data_dir` and removes the journal.
Result<RestoreSettlement> settle_cut_off_restore(std::filesystem::path const& data_dir);
// What the user is told once after a start that settled a restore; none when there was none.
std::optional<std::string> restore_settlement_text(RestoreSettlement const& settlement);
