#pragma once

#include "error/result.h"

#include <filesystem>
#include <optional>
#include <string>

// Where the backup commands put their files.

// The folder the file picker offers as "Dokumente", else "Documents" in the home folder; none
// without a home folder.
std::optional<std::filesystem::path> documents_folder();

// A new folder of the program's private temporary folders, removed with the object (it must be
// empty by then).
class InspectionFolder {
public:
    static Result<InspectionFolder> create();

    InspectionFolder(InspectionFolder&& other) noexcept;
    InspectionFolder& operator=(InspectionFolder&&) = delete;
    InspectionFolder(InspectionFolder const&) = delete;
    InspectionFolder& operator=(InspectionFolder const&) = delete;
    ~InspectionFolder();

    // "vantorel-inspect-{token}.db" in the folder.
    std::filesystem::path copy_path() const;

private:
    explicit InspectionFolder(std::filesystem::path path)
        : m_path(std::move(path))
    {
    }

    std::filesystem::path m_path;
};
