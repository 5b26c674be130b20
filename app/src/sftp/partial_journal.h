#pragma once

#include "handle/unique_fd.h"

#include <chrono>
#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// One partial file of a transfer, written down once the file is made (a remote one: before its open is
// sent) and cleared once the file has its final name or is removed. A record left by a run that ended
// names what that run left behind.
class PartialRecord {
public:
    PartialRecord(std::shared_ptr<UniqueFd const> folder, std::string name, std::string path)
        : m_folder(std::move(folder))
        , m_name(std::move(name))
        , m_path(std::move(path))
    {
    }

    // The partial file's path: local, or on the record's server.
    std::string const& path() const { return m_path; }
    // The file is gone or has its final name.
    void clear() const;

private:
    std::shared_ptr<UniqueFd const> m_folder;
    std::string m_name;
    std::string m_path;
};

// The partial files of the transfers in flight, in the folder "sftp-teile" of the data folder (0700,
// each record 0600): one small file per partial file, so that the sessions' threads share no lock and a
// record is made or cleared in one step. Each program run holds a lock of its own there for as long as it
// lives, and each record's name names the run that holds it; only records of runs that have ended are
// acted on, so a second program on the same data folder never touches the first one's files. Those
// records are taken over by renaming them to this run's name, which only one program can do. The local
// ones are removed at the next start, a server's at the next connection to it; a server's records that
// no connection has removed for `server_record_bound` go without a removal. Any thread.
class PartialJournal {
public:
    // How long a record waits for its server.
    static constexpr std::chrono::hours server_record_bound { 30 * 24 };

    // Opens the journal folder in data_dir (made when missing) and begins this run. A journal folder that
    // is a link, no folder or another user's is left as it is: the journal then records nothing, and every
    // record() fails with the reason.
    static std::shared_ptr<PartialJournal const> open(std::filesystem::path const& data_dir);

    PartialJournal(PartialJournal const&) = delete;
    PartialJournal& operator=(PartialJournal const&) = delete;

    // Records the local partial file at `path` that this run has just made and holds open as `file`; the
    // German error text when it cannot be written, and the file is then to be removed.
    std::expected<PartialRecord, std::string> record_local(std::string const& path, int file) const;
    // Records the partial file of `server` ("user@host:port") at `path` before it is made; the error text
    // when it cannot be written, and the file is then not to be made.
    std::expected<PartialRecord, std::string> record_remote(
        std::string_view server, std::string_view path) const;

    // Takes over the records of the server that ended runs left, for the removals a connection sends; a
    // record whose path the server cannot take is set aside instead.
    std::vector<PartialRecord> take_left(std::string_view server) const;
    // At start: removes the local partial files that ended runs left and their records, the server records
    // older than the bound, set-aside records older than it and the locks of runs that left nothing.
    void settle_left() const;

private:
    PartialJournal(std::filesystem::path folder_path, std::shared_ptr<UniqueFd const> folder, std::string run,
        UniqueFd lock, std::string failure);

    std::expected<PartialRecord, std::string> write(
        std::string_view where, std::string const& text, std::string_view path) const;
    // Takes over an ended run's local record, removes the file it names if it is still the one the run
    // made, and clears it; sets it aside when it cannot be read.
    void settle_local(std::string const& name, std::string const& token) const;
    std::string failure_text(int error) const;

    std::filesystem::path m_folder_path;
    std::shared_ptr<UniqueFd const> m_folder;
    std::string m_run;
    // Held locked while the run lives: the kernel lets go of it when the process ends, however it ends.
    UniqueFd m_lock;
    // Why the journal records nothing; empty while it works.
    std::string m_failure;
};

// Whether the path's last component is a partial file's name, ".<hex>.vantorel-part".
bool is_partial_name(std::string_view path);
