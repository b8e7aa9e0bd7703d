// Internal: file access shared by the image checks, the ELF flattening and the colour tables.
#pragma once

#include "devxfer.h"
#include "transport.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace devxfer {

// Callers hand us 260-byte name buffers that we may rewrite (the name-buffer size of the
// library's interface since its Windows build), terminator included.
constexpr size_t kNameBufferSize = 260;

// A regular file opened for reading (or reading and writing, only to prove that it may be
// rewritten). Closed when it goes out of scope.
class InputFile {
public:
    InputFile() = default;
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    // False for a missing or unreadable path and for anything that is not a regular file
    // (a FIFO or a device would block or never end).
    bool open(const char* path, bool forWriting = false);
    uint64_t size() const { return m_size; }
    unsigned mode() const { return m_mode; }

    // Up to len bytes from offset; the number read (short only at the end of the file), or -1.
    long long readAt(uint64_t offset, void* data, size_t len) const;
    // Exactly len bytes from offset; false when any of them lies past the end of the file.
    bool readExact(uint64_t offset, void* data, size_t len) const;

private:
    int m_fd = -1;
    uint64_t m_size = 0;
    unsigned m_mode = 0;
};

// The new contents of a file. They go to a temporary file beside the target, which replaces
// the target only in commit(), so a failure at any point leaves the old file as it was.
// Without commit() the temporary file is removed.
class ReplacementFile {
public:
    explicit ReplacementFile(std::string target);
    ~ReplacementFile();
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;

    // keepMode < 0: permissions of a newly created file (umask applies); otherwise the
    // permission bits to give the result (those of the file being replaced).
    bool create(int keepMode = -1);
    bool writeAt(uint64_t offset, const void* data, size_t len);
    // Sequential writing after the last byte appended.
    bool append(const void* data, size_t len);
    // Copies bytes [from, end of file) of source to the end of what was appended.
    bool appendRest(const InputFile& source, uint64_t from);
    bool setLength(uint64_t length);
    bool commit();

private:
    std::string m_target;
    std::string m_temp;
    int m_fd = -1;
    uint64_t m_appendAt = 0;
};

// Sets the thread's error code and gives the failure result of the exports.
inline int failWith(int code) {
    setError(code);
    return 0;
}

// Runs the body of an export: no exception may leave the library, and the only ones that
// can arise here are failed allocations.
template <typename Body>
int guardedExport(Body&& body) noexcept {
    try {
        return body();
    } catch (...) {
        return failWith(XFER_ERR_MEMORY);
    }
}

// A zero-filled buffer; false (nothing thrown) when the memory is not there.
bool allocateZeroed(std::vector<unsigned char>& buffer, size_t size);

// The first `size` bytes of the file into a buffer of that size: 0, or the error code
// (10: missing, unreadable or shorter; 15: no memory). Nothing past them is read.
int readLeadingBytes(const char* path, size_t size, std::vector<unsigned char>& buffer);

// 32-bit wrapping sum of the bytes, each taken unsigned.
uint32_t byteSum(const unsigned char* data, size_t len);

// The image checks of VerifyCheckSum, in pieces an upload can use on bytes it already holds:
// how many leading bytes kind `kind` checks (0 for a kind without a check), whether the file
// name has the kind's extension, and whether the leading bytes pass.
constexpr size_t kImageKind2Block = 507904;
size_t imageCheckBlock(int kind);
bool imageCheckName(int kind, const char* fileName);
bool imageCheckPasses(int kind, const unsigned char* image, size_t size);

// Name of the flat image that Elf_load writes for an input: the input cut at the first "."
// of its file-name component, plus ".ame" (a dot in a folder name is not a cut).
std::string elfOutputName(const std::string& input);

}  // namespace devxfer
