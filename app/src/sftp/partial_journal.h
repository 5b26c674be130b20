#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

// One partial file of a transfer, written down before the file is made and cleared once the file is
// renamed to its target or removed. A record left by a killed program names what it left behind.
class PartialRecord {
public:
    PartialRecord(std::filesystem::path record, std::string path)
        : m_record(std::move(record))
        , m_path(std::move(path))
    {
    }

    // The partial file's path: local, or on the record's server.
    std::string const& path() const { return m_path; }
    // The file is gone or has its final name.
    void clear() const;

private:
    std::filesystem::path m_record;
    std::string m_path;
};

// The partial files of the transfers in flight, in the folder "sftp-teile" of the data folder (0700,
// each record 0600): one small file per partial file, so that the sessions' threads share no lock and a
// record is made or cleared in one step. The local ones are removed at the next start, a server's at the
// next connection to it. Only names of partial files are ever removed. Any thread.
class PartialJournal {
public:
    explicit PartialJournal(std::filesystem::path const& data_dir);

    // Whose records are local files.
    static constexpr std::string_view local = "";

    // Writes the record of a partial file of `server` (a local one: `local`); the error text when it
    // cannot be written, and the file is then not to be made.
    std::expected<PartialRecord, std::string> record(std::string_view server, std::string_view path) const;
    // The records that earlier programs left of the server's partial files.
    std::vector<PartialRecord> records_of(std::string_view server) const;
    // Removes the local partial files that the records name, and the records. At start.
    void remove_local() const;

private:
    std::filesystem::path m_folder;
};

// Whether the path's last component is a partial file's name, ".<hex>.vantorel-part".
bool is_partial_name(std::string_view path);
