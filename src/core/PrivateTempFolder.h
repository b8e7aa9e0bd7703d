// A folder of the run's own under the system's temporary folder, readable and writable by the
// user only, removed with everything in it when the object goes. Files that must carry a fixed
// name for a moment (the staging files of an upload) are written there, never into the current
// folder, where they could replace a file of the user's or be replaced by someone else's.
#pragma once

#include <cstdio>
#include <optional>
#include <string>

namespace orvane {

class PrivateTempFolder {
public:
    // A new folder; nothing (and the system's text for the error in *error) when it cannot be made.
    static std::optional<PrivateTempFolder> create(std::string* error = nullptr);

    ~PrivateTempFolder();
    PrivateTempFolder(PrivateTempFolder&& other) noexcept;
    PrivateTempFolder& operator=(PrivateTempFolder&& other) noexcept;
    PrivateTempFolder(const PrivateTempFolder&) = delete;
    PrivateTempFolder& operator=(const PrivateTempFolder&) = delete;

    const std::string& path() const { return m_path; }
    // path() + "/" + name
    std::string file(const std::string& name) const;

private:
    explicit PrivateTempFolder(std::string path) : m_path(std::move(path)) {}
    void remove();

    std::string m_path;
};

// Opens a regular file for reading; nothing (and the system's text for the error in *error) when
// it cannot be opened or is something else (a FIFO would block, a device would never end).
std::FILE* OpenRegularFile(const std::string& path, std::string* error = nullptr);

// Writes size bytes to path, creating or emptying the file. False (and the system's text for
// the error in *error) when the file cannot be created or written; a file that could not be
// written whole is removed again. *created tells the two failures apart.
bool WriteWholeFile(const std::string& path, const void* data, size_t size, std::string* error = nullptr,
                    bool* created = nullptr);

}  // namespace orvane
