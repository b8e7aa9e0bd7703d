// The files a user names, on the command line or in a file dialog: one rule for every output
// and the refusal of what cannot be read as a file, for every front end.
//
// Outputs:
// - "-" is the standard output;
// - an existing FIFO, character device or socket is written to, never replaced;
// - a symbolic link is followed, and the file it names is replaced as a regular file is;
// - an existing regular file is replaced (atomically, keeping its permission bits) only after
//   Yes to 61563 "File already exists, overwrite?" (ConfirmOutputFile);
// - a folder, a block device or a loop of links is refused, and nothing is written.
// Inputs: a regular file (or a link to one); a FIFO, a folder, a device or a socket is refused
// at once, never opened.
#pragma once

#include "core/AtomicFile.h"
#include "core/Services.h"

#include <optional>
#include <string>

namespace orvane {

// The name that stands for the standard output.
constexpr const char* STANDARD_OUTPUT_NAME = "-";

enum class OutputKind {
    StandardOutput,  // "-"
    New,             // nothing there yet (also the target of a link that names nothing)
    Regular,         // an existing regular file: replaced after the question
    Stream,          // an existing FIFO, character device or socket: written to
    Refused,         // nothing may be written there
};

struct OutputPath {
    OutputKind kind = OutputKind::New;
    // The file that is written: the path with its symbolic links followed (New and Regular),
    // else the path as given.
    std::string target;
    // Refused: why, as a text that follows the path ("is a folder").
    std::string reason;
};

// What writing to path would do, without opening or changing anything.
OutputPath ExamineOutputPath(const std::string& path);

// Before an output is written: asks 61563 (Yes/No, question icon) when path is an existing
// regular file (through its links), and only then. True when the output may be written.
bool ConfirmOutputFile(const std::string& path, Prompter& prompter, const StringTable& table = strings());

// Writes bytes to path by the rule above; false with *error (naming the path) when nothing or
// not everything could be written. A regular file is never left half-written.
// access: who may read the file written (AtomicFile.h).
bool WriteOutputFile(const std::string& path, const std::string& bytes, std::string* error = nullptr,
                     FileAccess access = FileAccess::ByUmask);

// Why path cannot be read as a file ("is a FIFO, not a file"), found without opening it;
// nothing for a regular file (and a folder where folderAllowed, as a mail source may be one)
// and for a path that names nothing or cannot be looked at (the reader then says why it cannot
// open it).
std::optional<std::string> InputFileProblem(const std::string& path, bool folderAllowed = false);

}  // namespace orvane
