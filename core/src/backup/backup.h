#pragma once

#include "error/result.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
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

// "{path}: {system text}", the reply to a file that cannot be read or copied.
CoreError file_error(std::filesystem::path const& path, int error_number);

// Checks `file` on a copy of its own at `copy` (a new name, "vantorel-inspect-{token}.db" in the
// private temporary folder) and summarises it. The file itself is only
// read. Failures are ready texts (Invalid) or the store's error of the copy:
//   cannot be read or copied          "{file}: {system text}"
//   not a database, damaged           "Die Datei ist keine Olvande-Sicherung."
//   newer schema than this program    "Die Sicherung stammt aus einer neueren Version von Olvande …"
//   no vault.wrapped_key              "Die Sicherung enthält keinen Tresor."
// The copy and its -wal and -shm are gone again when the call returns, except after a failed copy.
Result<BackupSummary> inspect_backup(std::filesystem::path const& file, std::filesystem::path const& copy);

// A file of ours, created 0600 and exclusively, removed with the object unless kept.
class PrivateFile {
public:
    // Copies `source` into the new file `target` (which must not exist) and flushes it to disk. Every
    // failure is file_error(source, …); a partial copy is removed.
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

// The live database file with its -wal and -shm moved to names of their own in the same folder, so
// that the file can be put back whole.
class AsideDatabase {
public:
    // Renames the files that exist to `aside` (a fresh name) plus the same endings; a failure puts
    // back what was moved already.
    static Result<AsideDatabase> set_aside(
        std::filesystem::path const& live, std::filesystem::path const& aside);

    AsideDatabase(AsideDatabase&& other) noexcept;
    AsideDatabase& operator=(AsideDatabase&&) = delete;
    AsideDatabase(AsideDatabase const&) = delete;
    AsideDatabase& operator=(AsideDatabase const&) = delete;
    // Puts the files back unless they were discarded: nothing is lost by an early return.
    ~AsideDatabase();

    // Renames the files back over whatever now stands at the live names, and removes a -wal or -shm
    // at the live names that was not set aside, so no other journal meets the old file.
    Result<void> put_back();
    // Deletes the set-aside files; errors are ignored.
    void discard();

private:
    struct Name {
        std::filesystem::path live;
        std::filesystem::path aside;
        bool moved = false;
    };
    explicit AsideDatabase(std::vector<Name> names)
        : m_names(std::move(names))
    {
    }

    std::vector<Name> m_names;
    bool m_done = false;
};
