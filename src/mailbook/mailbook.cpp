// The five calls and their state: idle, initialised (Init done), selected (entries picked),
// exhausted (every picked entry returned). Release and Uninit release only what is held.
#include "mailbook.h"

#include "contacts.h"
#include "directory_record.h"
#include "source.h"

#include <cstring>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <vector>

namespace {

// Longer texts and attribute names are cut to this many bytes without an error.
constexpr size_t kMaxText = 256;

enum class State { Idle, Initialised, Selected, Exhausted };

// Every state but Idle implies that source is set: doInit fills it before it sets Initialised, and
// a failed load or Uninit empties it and goes back to Idle. doQuery relies on this when it
// dereferences source after its state check.
struct Session {
    State state = State::Idle;
    std::optional<std::string> texts[3];
    uintptr_t window = 0;
    std::optional<mailbook::Source> source;
    std::vector<mailbook::Contact> picked;
    std::vector<std::string> names;
    size_t position = 0;
};

std::recursive_mutex g_mutex;
Session g_session;
// The path and the picker live outside Session, so they can be set before Init and outlast Uninit.
std::string g_sourcePath;
MAILBOOK_Picker g_picker = nullptr;
void* g_pickerContext = nullptr;
// Written by failWith alone, so a successful call leaves the code of an earlier failure in place.
thread_local unsigned int t_lastError = 0;

int failWith(unsigned int code) {
    t_lastError = code;
    return 0;
}

std::string cut(const char* text) {
    std::string s(text);
    if (s.size() > kMaxText)
        s.resize(kMaxText);
    return s;
}

// Drops the picked entries and goes back to Initialised only from Selected or Exhausted. Idle
// stays Idle, which lets Init, Release and Uninit call it in any state. The attribute names stay.
void releaseList(Session& s) {
    s.picked.clear();
    s.picked.shrink_to_fit();
    s.position = 0;
    if (s.state == State::Selected || s.state == State::Exhausted)
        s.state = State::Initialised;
}

void releaseTexts(Session& s) {
    for (auto& t : s.texts)
        t.reset();
}

// The text of one requested name, or nothing when the name is not in the attribute table.
std::optional<std::string> textOf(const mailbook::Contact& c, const std::string& name) {
    if (name == "cn")
        return c.name;
    if (name == "mail")
        return mailbook::MailOf(c);
    if (name == "fax")
        return c.fax;
    if (name == "description")
        return c.note;
    if (name == "department")
        return c.department;
    // An empty value still comes back as a text; nullopt is kept for unknown names, so doGetData
    // can tell the two apart.
    return std::nullopt;
}

}  // namespace

namespace {

int doInit(const char* text1, const char* text2, const char* text3, uintptr_t window) {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    Session& s = g_session;
    releaseList(s);
    const char* given[3] = {text1, text2, text3};
    for (int i = 0; i < 3; ++i)
        s.texts[i] = given[i] ? std::optional<std::string>(cut(given[i])) : std::nullopt;
    s.window = window;
    // The path is resolved here and the result kept, so a later SetSource has no effect until the
    // next Init. The entries are first loaded in doQuery.
    s.source = mailbook::ResolveSource(g_sourcePath);
    if (!s.source) {
        releaseTexts(s);
        s.state = State::Idle;
        return failWith(MAILBOOK_E_FAIL);
    }
    s.state = State::Initialised;
    return 1;
}

int doQuery(const char* filter, const char* const* names, int count) {
    (void)filter;
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    Session& s = g_session;
    if (s.state == State::Idle)
        return failWith(MAILBOOK_E_UNEXPECTED);
    if (count < 0 || (count > 0 && !names))
        return failWith(MAILBOOK_E_INVALIDARG);
    // The arguments are checked before releaseList, so a bad one leaves an earlier selection
    // usable.
    for (int i = 0; i < count; ++i)
        if (!names[i])
            return failWith(MAILBOOK_E_INVALIDARG);
    // From here the state is Initialised, so a failure below that keeps the session leaves it
    // ready for another Query.
    releaseList(s);
    s.names.clear();
    for (int i = 0; i < count; ++i)
        s.names.push_back(cut(names[i]));

    std::vector<mailbook::Contact> contacts;
    if (const uint32_t code = mailbook::LoadSource(*s.source, contacts)) {
        // The address book cannot be read: the session ends, as when a logon fails.
        releaseTexts(s);
        s.source.reset();
        s.state = State::Idle;
        return failWith(code);
    }
    if (!g_picker) {
        releaseTexts(s);
        return failWith(MAILBOOK_E_NO_PICKER);
    }
    std::vector<std::string> mails;
    mails.reserve(contacts.size());
    for (const mailbook::Contact& c : contacts)
        mails.push_back(mailbook::MailOf(c));
    // The entries shown borrow their pointers from contacts and mails. Both vectors are complete
    // before the first pointer is taken and must not change until the picker has returned.
    std::vector<MAILBOOK_Contact> shown;
    shown.reserve(contacts.size());
    for (size_t i = 0; i < contacts.size(); ++i)
        shown.push_back({contacts[i].name.c_str(), mails[i].c_str(), contacts[i].book.c_str()});
    const int n = static_cast<int>(shown.size());
    // The spare element gives the picker a real array even for an empty book. The -1 fill makes an
    // index that the picker counted but did not write fail the range check below.
    std::vector<int> picks(shown.size() + 1, -1);
    const int picked = g_picker(g_pickerContext, s.window, shown.data(), n, picks.data(), n);
    if (picked < 0) {
        releaseTexts(s);
        return failWith(MAILBOOK_E_CANCELLED);
    }
    // Must come before the loop, which would otherwise read past the end of picks.
    if (picked > n) {
        releaseTexts(s);
        return failWith(MAILBOOK_E_INVALIDARG);
    }
    for (int i = 0; i < picked; ++i) {
        if (picks[static_cast<size_t>(i)] < 0 || picks[static_cast<size_t>(i)] >= n) {
            releaseTexts(s);
            return failWith(MAILBOOK_E_INVALIDARG);
        }
    }
    if (picked == 0) {
        releaseTexts(s);
        return failWith(MAILBOOK_ERROR_NO_DATA);
    }
    // The entries are copied in the picker's order because contacts ends with this call. An index
    // picked twice gives two records.
    for (int i = 0; i < picked; ++i)
        s.picked.push_back(contacts[static_cast<size_t>(picks[static_cast<size_t>(i)])]);
    s.position = 0;
    s.state = State::Selected;
    return 1;
}

int doGetData(void* buffer, int size) {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    Session& s = g_session;
    if (s.state != State::Selected)
        return failWith(MAILBOOK_ERROR_NO_DATA);
    // With two entries picked, the third call finds position 2 and ends here; the entries stay
    // held until the next releaseList.
    if (s.position >= s.picked.size()) {
        s.state = State::Exhausted;
        return failWith(MAILBOOK_ERROR_NO_DATA);
    }
    const mailbook::Contact& c = s.picked[s.position];
    if (s.names.empty()) {
        ++s.position;
        return 1;
    }
    const size_t room = size > 0 ? static_cast<size_t>(size) : 0;
    std::vector<std::string> texts;
    // Builds the same sum as RecordSize but stops at the first text that does not fit. With 8-byte
    // pointers, the texts "Ann" and "" need 16 + 4 + 1 = 21 bytes.
    size_t used = sizeof(char*) * s.names.size();
    for (const std::string& name : s.names) {
        std::optional<std::string> t = textOf(c, name);
        if (!t)
            return failWith(MAILBOOK_E_UNKNOWN_ATTRIBUTE);
        used += t->size() + 1;
        if (used > room || !buffer) {
            // The state falls back to Initialised, so the next GetData reports no data instead of
            // trying this entry again.
            releaseList(s);
            return failWith(MAILBOOK_TYPE_E_BUFFERTOOSMALL);
        }
        texts.push_back(std::move(*t));
    }
    // The checks above already cover each case in which WriteRecord refuses, so the record is
    // written before the position moves on.
    directory::WriteRecord(buffer, size, texts);
    ++s.position;
    return 1;
}

int doRelease() {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    releaseList(g_session);
    return 1;
}

int doUninit() {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    Session& s = g_session;
    releaseList(s);
    releaseTexts(s);
    s.names.clear();
    s.source.reset();
    s.window = 0;
    s.state = State::Idle;
    return 1;
}

int doSetSource(const char* path) {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    g_sourcePath = path ? path : "";
    return 1;
}

int doSetPicker(MAILBOOK_Picker picker, void* context) {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    g_picker = picker;
    g_pickerContext = context;
    return 1;
}

}  // namespace

// No exception leaves the library: a failed allocation anywhere is the call's failure.
template <class F>
int guarded(F f) {
    try {
        return f();
    } catch (...) {
        // The lock taken inside f is released by the time this runs; failWith touches only the
        // thread's own code and needs no lock. An exception of any type is reported as out of
        // memory.
        return failWith(MAILBOOK_E_OUTOFMEMORY);
    }
}

extern "C" {

MAILBOOK_API int MAILBOOK_Init(const char* text1, const char* text2, const char* text3, uintptr_t window) {
    return guarded([&] { return doInit(text1, text2, text3, window); });
}
MAILBOOK_API int MAILBOOK_Query(const char* filter, const char* const* names, int count) {
    return guarded([&] { return doQuery(filter, names, count); });
}
MAILBOOK_API int MAILBOOK_GetData(void* buffer, int size) {
    return guarded([&] { return doGetData(buffer, size); });
}
MAILBOOK_API int MAILBOOK_Release(void) { return guarded([] { return doRelease(); }); }
MAILBOOK_API int MAILBOOK_Uninit(void) { return guarded([] { return doUninit(); }); }
MAILBOOK_API unsigned int MAILBOOK_GetLastError(void) { return t_lastError; }
MAILBOOK_API int MAILBOOK_SetSource(const char* path) { return guarded([&] { return doSetSource(path); }); }
MAILBOOK_API int MAILBOOK_SetPicker(MAILBOOK_Picker picker, void* context) {
    return guarded([&] { return doSetPicker(picker, context); });
}

}  // extern "C"
