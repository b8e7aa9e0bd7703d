// Test implementations of the core's seams: a prompter that answers from a script and
// records what it was asked, settings in memory, a sleeper that only records, and a
// progress sink that records. Each may be called from a session's worker thread.
#pragma once

#include "core/Services.h"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <initializer_list>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace orvane::fakes {

// ---- Prompter --------------------------------------------------------------------------

struct ShownMessage {
    uint32_t stringId = 0;
    std::string text;
    MessageIcon icon = MessageIcon::None;
    MessageButtons buttons = MessageButtons::Ok;
};

// Answers messages from a queue; with the queue empty, the affirmative answer of the
// buttons shown (Ok, or Yes for the yes/no kinds). File choices come from their own queue;
// with it empty the user cancels.
class ScriptedPrompter : public Prompter {
public:
    void queueAnswer(MessageAnswer answer) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_answers.push_back(answer);
    }
    // The next file choice; filter is the 0-based filter it is made with.
    void queueFile(std::optional<std::string> path, int filter = 0) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_files.push_back({std::move(path), filter});
    }

    MessageAnswer message(uint32_t stringId, const std::string& text, MessageIcon icon,
                          MessageButtons buttons) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_messages.push_back({stringId, text, icon, buttons});
        if (!m_answers.empty()) {
            MessageAnswer a = m_answers.front();
            m_answers.pop_front();
            return a;
        }
        return buttons == MessageButtons::YesNo || buttons == MessageButtons::YesNoCancel ? MessageAnswer::Yes
                                                                                          : MessageAnswer::Ok;
    }

    std::optional<std::string> chooseFile(const FileChoice& choice) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_fileChoices.push_back(choice);
        if (m_files.empty())
            return std::nullopt;
        std::optional<std::string> path = std::move(m_files.front().first);
        choice.selectedFilter = m_files.front().second;
        m_files.pop_front();
        return path;
    }

    std::vector<ShownMessage> messages() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_messages;
    }
    std::vector<uint32_t> messageIds() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::vector<uint32_t> ids;
        for (const ShownMessage& m : m_messages)
            ids.push_back(m.stringId);
        return ids;
    }
    bool shown(uint32_t stringId) const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return std::any_of(m_messages.begin(), m_messages.end(),
                           [&](const ShownMessage& m) { return m.stringId == stringId; });
    }
    std::vector<FileChoice> fileChoices() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_fileChoices;
    }
    // Scripted answers and files that nobody asked for.
    size_t unusedAnswers() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_answers.size();
    }
    size_t unusedFiles() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_files.size();
    }

private:
    mutable std::mutex m_mutex;
    std::deque<MessageAnswer> m_answers;
    std::deque<std::pair<std::optional<std::string>, int>> m_files;
    std::vector<ShownMessage> m_messages;
    std::vector<FileChoice> m_fileChoices;
};

// ---- SettingsStore -----------------------------------------------------------------------

// Values by (key, value name). A value holds either a number or a text, as in the
// registry: reading it as the other kind finds nothing.
class MemorySettingsStore : public SettingsStore {
public:
    std::optional<uint32_t> readDword(const std::string& key, const std::string& value) const override {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = m_values.find({key, value});
        if (it == m_values.end() || !it->second.isNumber)
            return std::nullopt;
        return it->second.number;
    }
    std::optional<std::string> readText(const std::string& key, const std::string& value) const override {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = m_values.find({key, value});
        if (it == m_values.end() || it->second.isNumber)
            return std::nullopt;
        return it->second.text;
    }
    bool writeDword(const std::string& key, const std::string& value, uint32_t data) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_readOnly)
            return false;
        m_values[{key, value}] = Entry{true, data, {}};
        return true;
    }
    bool writeText(const std::string& key, const std::string& value, const std::string& data) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_readOnly)
            return false;
        m_values[{key, value}] = Entry{false, 0, data};
        return true;
    }

    // Every later write fails (a key the user may not write), reads go on.
    void setReadOnly(bool readOnly) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_readOnly = readOnly;
    }
    void erase(const std::string& key, const std::string& value) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_values.erase({key, value});
    }
    bool contains(const std::string& key, const std::string& value) const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_values.count({key, value}) != 0;
    }

private:
    struct Entry {
        bool isNumber = false;
        uint32_t number = 0;
        std::string text;
    };
    mutable std::mutex m_mutex;
    std::map<std::pair<std::string, std::string>, Entry> m_values;
    bool m_readOnly = false;
};

// What a recording double has been handed so far, safe to fill from a worker thread.
template <class T>
class RecordLog {
public:
    void push(const T& item) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_items.push_back(item);
    }
    std::vector<T> all() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_items;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<T> m_items;
};

// ---- Sleeper -------------------------------------------------------------------------------

// Records the pauses asked for and returns at once.
class RecordingSleeper : public Sleeper {
public:
    void sleepSeconds(unsigned seconds) override { m_requests.push(seconds); }
    std::vector<unsigned> requests() const { return m_requests.all(); }
    unsigned totalSeconds() const {
        unsigned total = 0;
        for (unsigned s : m_requests.all())
            total += s;
        return total;
    }

private:
    RecordLog<unsigned> m_requests;
};

// ---- ProgressSink --------------------------------------------------------------------------

class RecordingProgressSink : public ProgressSink {
public:
    void post(const ProgressEvent& event) override { m_events.push(event); }
    std::vector<ProgressEvent> events() const { return m_events.all(); }
    std::vector<ProgressStage> stages() const {
        std::vector<ProgressStage> out;
        for (const ProgressEvent& e : m_events.all())
            out.push_back(e.stage);
        return out;
    }

private:
    RecordLog<ProgressEvent> m_events;
};

// ---- StringTable -------------------------------------------------------------------------

// A table holding only the texts a test gives it, for code that must cope with a language
// pack that lacks or changes a string.
class MapStringTable : public StringTable {
public:
    MapStringTable() = default;
    MapStringTable(std::initializer_list<std::pair<const uint32_t, std::string>> texts) : m_texts(texts) {}
    void set(uint32_t id, std::string text) { m_texts[id] = std::move(text); }
    std::string text(uint32_t id) const override {
        auto it = m_texts.find(id);
        return it == m_texts.end() ? std::string() : it->second;
    }
    bool has(uint32_t id) const override { return m_texts.count(id) != 0; }

private:
    std::map<uint32_t, std::string> m_texts;
};

}  // namespace orvane::fakes
