// The seams through which the core reaches the world outside it: message boxes and file
// choices, the settings store, the text of the string resources, the protocol's pauses and
// the progress of a running session. Each front end (desktop, command line, tests) brings
// its own implementations; the core never includes a toolkit header.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orvane {

// ---- Prompter -------------------------------------------------------------------------

enum class MessageIcon { None, Information, Warning, Error, Question };
enum class MessageButtons { Ok, OkCancel, YesNo, YesNoCancel };
enum class MessageAnswer { Ok, Cancel, Yes, No };

struct FileChoice {
    bool save = false;             // a save dialog, else an open dialog
    std::string title;
    std::string filter;            // "Text files (*.csv;*.txt)|*.csv;*.txt" style
    std::string defaultExtension;
    std::string initialName;
    // A save dialog asks before it lets the user pick an existing file (off: the caller asks).
    bool confirmOverwrite = true;
    // Left by the prompter: the 0-based filter the choice was made with (the extension rule of
    // the book exports depends on it).
    mutable int selectedFilter = 0;
};

class Prompter {
public:
    virtual ~Prompter() = default;
    // Shows a message; stringId is the string number when the text came from the table
    // (0 otherwise), so tests can assert which message appeared.
    virtual MessageAnswer message(uint32_t stringId, const std::string& text, MessageIcon icon,
                                  MessageButtons buttons) = 0;
    // A file to open or save; nothing when the user cancels.
    virtual std::optional<std::string> chooseFile(const FileChoice& choice) = 0;
};

// ---- SettingsStore -----------------------------------------------------------------------

// The program's registry: keys by path ("SOFTWARE\\Karst\\KarstMFP"), with 32-bit or text
// values. The key names are the program's own on every platform.
class SettingsStore {
public:
    virtual ~SettingsStore() = default;
    virtual std::optional<uint32_t> readDword(const std::string& key, const std::string& value) const = 0;
    virtual std::optional<std::string> readText(const std::string& key, const std::string& value) const = 0;
    virtual bool writeDword(const std::string& key, const std::string& value, uint32_t data) = 0;
    virtual bool writeText(const std::string& key, const std::string& value, const std::string& data) = 0;
    // Writes what is pending and takes in what other programs have written meanwhile; false
    // when the store cannot be written. A store that only lives in memory has nothing to do.
    virtual bool sync() { return true; }
};

// ---- StringTable ---------------------------------------------------------------------------

class StringTable {
public:
    virtual ~StringTable() = default;
    // The text of string `id`; empty when the table has none.
    virtual std::string text(uint32_t id) const = 0;
    virtual bool has(uint32_t id) const = 0;
};

// ---- Sleeper -------------------------------------------------------------------------------

// The protocol's pauses (1, 2, 3 and 7 seconds between steps of a session or an update).
class Sleeper {
public:
    virtual ~Sleeper() = default;
    virtual void sleepSeconds(unsigned seconds) = 0;
};

// ---- ProgressSink --------------------------------------------------------------------------

// The stages of a session, in the order of their progress codes 0 to 5.
enum class ProgressStage { Connecting, Sending, Receiving, Busy, Cancelling, Close };

struct ProgressEvent {
    ProgressStage stage = ProgressStage::Connecting;
    uint32_t done = 0;   // records or bytes so far, where the stage counts them
    uint32_t total = 0;  // 0 when unknown
    std::string address;     // the device's address
    std::string deviceName;  // the device's name once the device information has arrived, else empty
    std::string reason;      // Busy: why, when the device stopped answering (shown under the busy text)
};

// Where a session's progress goes. The session's worker posts from its own thread (a front
// end with a window queues the event to it); only Cancelling comes from the thread that
// cancels. A sink must return promptly and outlive the session it is given to.
class ProgressSink {
public:
    virtual ~ProgressSink() = default;
    virtual void post(const ProgressEvent& event) = 0;
};

// ---- the production pieces that need no toolkit ----------------------------------------------

class ThreadSleeper : public Sleeper {
public:
    void sleepSeconds(unsigned seconds) override;
};

// The built-in English strings, optionally overridden by a language pack's entries.
class BuiltinStringTable : public StringTable {
public:
    std::string text(uint32_t id) const override;
    bool has(uint32_t id) const override;
    void override(uint32_t id, std::string text);
    // Every built-in string number, ascending.
    static std::vector<uint32_t> builtinIds();

private:
    std::vector<std::pair<uint32_t, std::string>> m_overrides;
};

// A text of the table with its "%s" conversions filled from args in order ("%%" stands for
// "%"). Values left over (a language pack's text with fewer "%s") follow the text, so none is
// lost.
std::string FillText(const std::string& format, const std::vector<std::string>& args);

// The process-wide table the front ends present texts from.
const StringTable& strings();
// The same table, for laying a language pack over it at start-up, before any other thread
// reads strings().
BuiltinStringTable& mutableStrings();

}  // namespace orvane
