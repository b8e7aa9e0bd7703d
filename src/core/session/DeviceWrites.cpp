/*
 * Keeps a process-wide journal of device writes and runs each guarded write through its fixed
 * order: backup, write, and a put-back when the outcome is in doubt. A DeviceWriteScope adds one
 * record and becomes the current scope of its thread, so session and backup code can note progress
 * without being handed the scope. Section states gathered that way decide how the write ended and
 * what the user is told. One mutex guards the journal, and an interrupt stops new scopes from
 * beginning while those already begun run on.
 */
#include "core/session/DeviceWrites.h"

#include <mutex>

namespace orvane {

namespace {

// Shared by all threads under its mutex. active counts the scopes begun and not yet destroyed,
// while records stay after their scope is gone.
struct Journal {
    std::mutex mutex;
    std::vector<DeviceWriteRecord> records;
    size_t active = 0;
    bool interrupted = false;
    std::function<void()> idle;
};

Journal& journal() {
    static Journal* j = new Journal;  // never destroyed: a signal watcher may ask it at exit
    return *j;
}

// The innermost scope of this thread; notes made on another thread do not reach it.
thread_local DeviceWriteScope* t_scope = nullptr;

// Running becomes what the sections say.
WriteEnd endFromSections(const std::vector<WriteSectionState>& sections) {
    // Entries acknowledged and groups refused gives 1 of 2, so Inconsistent. A single unanswered
    // section gives Unknown, and an empty list gives NotWritten.
    size_t acknowledged = 0, unanswered = 0;
    for (const WriteSectionState& s : sections) {
        acknowledged += s.state == WriteSection::Acknowledged;
        unanswered += s.state == WriteSection::Unanswered;
    }
    if (!sections.empty() && acknowledged == sections.size())
        return WriteEnd::Written;
    if (acknowledged == 0 && unanswered == 0)
        return WriteEnd::NotWritten;
    if (acknowledged == 0 && unanswered == 1 && sections.size() == 1)
        return WriteEnd::Unknown;
    return WriteEnd::Inconsistent;
}

}  // namespace

// The order matters: a name's position is the index used by NoteWriteSection and by the context's
// written states. An operation not listed has no sections, so nothing is noted for it.
std::vector<std::string> WriteSectionNames(int operation) {
    switch (operation) {
    case SESSION_OP_PUT_ADDRESS_BOOK: return {"entries", "groups"};
    case SESSION_OP_PUT_PROFILES: return {"profiles"};
    case SESSION_OP_PUT_PHONE_BOOK: return {"phone entries"};
    case SESSION_OP_PUT_PHONE_EXTRA: return {"extra entries"};
    case SESSION_OP_PUT_PHONE_GROUPS: return {"phone groups"};
    default: return {};
    }
}

DeviceWriteScope::DeviceWriteScope(std::string ip, std::string what) {
    Journal& j = journal();
    {
        std::lock_guard<std::mutex> lock(j.mutex);
        // After an interrupt the scope stays unbegun: it has no record, is not counted as active,
        // and its other methods do nothing or return empty results.
        if (j.interrupted)
            return;
        DeviceWriteRecord r;
        r.ip = std::move(ip);
        r.what = std::move(what);
        // An index is kept, not a pointer, because a later push_back may move the records.
        m_index = j.records.size();
        j.records.push_back(std::move(r));
        ++j.active;
        m_begun = true;
    }
    // Scopes on one thread nest, and the destructor restores the outer one, so they must be
    // destroyed in reverse order.
    m_outer = t_scope;
    t_scope = this;
}

DeviceWriteScope::~DeviceWriteScope() {
    if (!m_begun)
        return;
    t_scope = m_outer;
    // Reached when the scope is left without end(), for instance by an exception; the sections
    // noted so far then decide. The lock is released before end(), which takes the same
    // non-recursive mutex.
    if (!m_ended) {
        WriteEnd e;
        {
            std::lock_guard<std::mutex> lock(journal().mutex);
            e = endFromSections(journal().records[m_index].sections);
        }
        end(e);
    }
    Journal& j = journal();
    std::function<void()> idle;
    {
        std::lock_guard<std::mutex> lock(j.mutex);
        if (--j.active == 0)
            idle = j.idle;
    }
    // Called after the lock is released, so the listener may itself use Active() or Records()
    // without a deadlock.
    if (idle)
        idle();
}

void DeviceWriteScope::setBackup(const std::string& path) {
    if (!m_begun)
        return;
    std::lock_guard<std::mutex> lock(journal().mutex);
    journal().records[m_index].backup = path;
}

// From here on notes go to the record's putBack list, so the states of the first write stay as
// they were for the message.
void DeviceWriteScope::beginPutBack() { m_putBack = true; }

void DeviceWriteScope::noteSection(const std::string& name, WriteSection state) {
    if (!m_begun)
        return;
    std::lock_guard<std::mutex> lock(journal().mutex);
    DeviceWriteRecord& r = journal().records[m_index];
    std::vector<WriteSectionState>& sections = m_putBack ? r.putBack : r.sections;
    // A name noted before is updated in place, which keeps one entry per section in the order
    // first noted.
    for (WriteSectionState& s : sections)
        if (s.name == name) {
            s.state = state;
            return;
        }
    sections.push_back({name, state});
}

void DeviceWriteScope::noteSections(const SessionContext& context) {
    const std::vector<std::string> names = WriteSectionNames(context.operation);
    for (size_t i = 0; i < names.size() && i < context.written.size(); ++i)
        noteSection(names[i], context.written[i]);
}

void DeviceWriteScope::end(WriteEnd end, std::string detail) {
    // The first end stands; later calls change nothing.
    if (!m_begun || m_ended)
        return;
    m_ended = true;
    std::lock_guard<std::mutex> lock(journal().mutex);
    DeviceWriteRecord& r = journal().records[m_index];
    r.end = end;
    r.detail = std::move(detail);
}

DeviceWriteRecord DeviceWriteScope::record() const {
    if (!m_begun)
        return {};
    std::lock_guard<std::mutex> lock(journal().mutex);
    return journal().records[m_index];
}

// True for one section acknowledged and one refused (1 < 2), and for a lone unanswered one (0 <
// 1); false when all were acknowledged or none was taken.
bool DeviceWriteScope::partial() const {
    const DeviceWriteRecord r = record();
    size_t acknowledged = 0;
    bool taken = false;
    for (const WriteSectionState& s : r.sections) {
        acknowledged += s.state == WriteSection::Acknowledged;
        taken = taken || s.state == WriteSection::Acknowledged || s.state == WriteSection::Unanswered;
    }
    return taken && acknowledged < r.sections.size();
}

// An unanswered section counts, since the device may have taken it.
bool DeviceWriteScope::anyTaken() const {
    for (const WriteSectionState& s : record().sections)
        if (s.state == WriteSection::Acknowledged || s.state == WriteSection::Unanswered)
            return true;
    return false;
}

void NoteWriteSection(int operation, size_t index, WriteSection state) {
    if (!t_scope)
        return;
    const std::vector<std::string> names = WriteSectionNames(operation);
    if (index < names.size())
        t_scope->noteSection(names[index], state);
}

void NoteSessionWrite(const SessionContext& context) {
    if (t_scope)
        t_scope->noteSections(context);
}

void NoteWriteBackup(const std::string& path) {
    if (t_scope)
        t_scope->setBackup(path);
}

namespace {

std::string capitalised(std::string text) {
    // Only a first letter from a to z changes.
    if (!text.empty() && text[0] >= 'a' && text[0] <= 'z')
        text[0] = static_cast<char>(text[0] - 'a' + 'A');
    return text;
}

// "the entries were taken, the groups were refused": what the write's sections came to.
std::string sectionsText(const std::vector<WriteSectionState>& sections) {
    std::vector<std::string> parts;
    for (const WriteSectionState& s : sections) {
        const std::string were = !s.name.empty() && s.name.back() == 's' ? " were" : " was";
        switch (s.state) {
        case WriteSection::Acknowledged: parts.push_back("the " + s.name + were + " taken"); break;
        case WriteSection::Unanswered: parts.push_back("the " + s.name + " went out without an answer"); break;
        case WriteSection::Refused: parts.push_back("the " + s.name + were + " refused"); break;
        case WriteSection::NotSent: parts.push_back("the " + s.name + were + " not sent"); break;
        }
    }
    return JoinSectionNames(parts);
}

}  // namespace

GuardedWriteResult RunGuardedWrite(const GuardedWriteSteps& steps, const BookServices& services) {
    GuardedWriteResult result;
    DeviceWriteScope scope(steps.ip, steps.what);
    // An interrupt came first: the result keeps its defaults and neither the backup nor the write
    // is run.
    if (!scope.begun())
        return result;
    result.begun = true;
    if (steps.backUp && !steps.backUp()) {
        result.backupFailed = true;
        scope.end(WriteEnd::NotWritten, "the backup could not be saved");
        return result;
    }
    // backUp returns only a bool, so the path comes back through the scope, where NoteWriteBackup
    // left it.
    result.backup = scope.record().backup;
    result.sent = true;
    // Listing every section up front keeps those never reached in the count. Without this, a
    // two-section write that broke off after the first would look like a single section and be
    // called Unknown.
    for (const std::string& name : steps.sections)
        scope.noteSection(name, WriteSection::NotSent);
    if (steps.write()) {
        // A front end that runs its sessions elsewhere noted nothing: the write is whole.
        scope.end(WriteEnd::Written);
        result.end = WriteEnd::Written;
        return result;
    }
    // No section was acknowledged or left unanswered, so there is nothing to put back, and no
    // message is shown here.
    if (!scope.anyTaken()) {
        scope.end(WriteEnd::NotWritten);
        result.end = WriteEnd::NotWritten;
        return result;
    }
    const std::vector<WriteSectionState> sent = scope.record().sections;
    const std::string what = capitalised(steps.what) + " of " + steps.ip;
    // After a cancel no further write is started, even when a put-back is available.
    const bool cancelled = steps.cancelled && steps.cancelled();
    if (steps.putBack && !cancelled) {
        scope.beginPutBack();
        if (steps.putBack()) {
            scope.end(WriteEnd::PutBack, "put back as it was read");
            result.end = WriteEnd::PutBack;
            services.showText(MSG_WRITE_PUT_BACK, FillText(services.texts().text(MSG_WRITE_PUT_BACK),
                                                           {what, sectionsText(sent)}),
                              MessageIcon::Warning);
            return result;
        }
    }
    // A single section was either taken or not; with several, the device may hold a mix of old and
    // new.
    const bool unknown = sent.size() == 1;
    result.end = unknown ? WriteEnd::Unknown : WriteEnd::Inconsistent;
    std::string why = cancelled ? "cancelled" : steps.putBack ? "could not be put back" : "";
    scope.end(result.end, why);
    std::string text = FillText(services.texts().text(MSG_WRITE_NOT_WHOLE), {what, sectionsText(sent)});
    if (!result.backup.empty())
        text += "\n" + FillText(services.texts().text(MSG_WRITE_BACKUP_HINT), {result.backup});
    services.showText(MSG_WRITE_NOT_WHOLE, text, MessageIcon::Error);
    return result;
}

GuardedWriteResult RunGuardedSessionWrite(const std::string& ip, const std::string& what, SessionContext& write,
                                          SessionContext* back, std::function<bool()> backUp,
                                          const BookServices& services) {
    // Sections are noted on failure too, because RunGuardedWrite judges a failed write by them.
    // The put-back uses the same function, its notes going to the other list.
    auto run = [&services](SessionContext& context) {
        const bool done = services.runSession(context);
        NoteSessionWrite(context);
        return done;
    };
    GuardedWriteSteps steps;
    steps.ip = ip;
    steps.what = what;
    steps.sections = WriteSectionNames(write.operation);
    steps.backUp = std::move(backUp);
    steps.write = [&] { return run(write); };
    // Without a back context putBack stays empty, and RunGuardedWrite goes straight to reporting
    // the doubtful outcome.
    if (back)
        steps.putBack = [&] { return run(*back); };
    steps.cancelled = [&] { return write.cancelled != 0; };
    return RunGuardedWrite(steps, services);
}

namespace device_writes {

// The flag and the count share one lock, so a scope starting at the same moment is either included
// in the number returned or refused.
size_t Interrupt() {
    std::lock_guard<std::mutex> lock(journal().mutex);
    journal().interrupted = true;
    return journal().active;
}

bool Interrupted() {
    std::lock_guard<std::mutex> lock(journal().mutex);
    return journal().interrupted;
}

size_t Active() {
    std::lock_guard<std::mutex> lock(journal().mutex);
    return journal().active;
}

std::vector<DeviceWriteRecord> Records() {
    std::lock_guard<std::mutex> lock(journal().mutex);
    return journal().records;
}

// Replaces the earlier listener. It is not called at once when nothing is active, only when a
// later scope brings the count down to zero.
void SetIdleListener(std::function<void()> listener) {
    std::lock_guard<std::mutex> lock(journal().mutex);
    journal().idle = std::move(listener);
}

// Call it with no scope alive: a live one would index into the emptied list. The active count is
// left alone.
void ResetForTesting() {
    std::lock_guard<std::mutex> lock(journal().mutex);
    journal().records.clear();
    journal().interrupted = false;
}

}  // namespace device_writes

// Three names give "a, b and c", two give "a and b", and none gives an empty text.
std::string JoinSectionNames(const std::vector<std::string>& names) {
    std::string out;
    for (size_t i = 0; i < names.size(); ++i) {
        if (i > 0)
            out += i + 1 == names.size() ? " and " : ", ";
        out += names[i];
    }
    return out;
}

std::string DescribeDeviceWrite(const DeviceWriteRecord& r) {
    auto sections = [&] { return sectionsText(r.sections); };
    std::string text;
    switch (r.end) {
    case WriteEnd::Written: text = r.what + " written"; break;
    case WriteEnd::NotWritten: text = r.what + " not written (the device holds what it held)"; break;
    case WriteEnd::PutBack: text = r.what + " not written: " + sections() + "; put back as it was"; break;
    case WriteEnd::Inconsistent: text = r.what + " written in part: " + sections(); break;
    case WriteEnd::Unknown: text = r.what + ": " + sections() + " (taken or not)"; break;
    case WriteEnd::Running: text = r.what + " write stopped part-way: " + sections(); break;
    }
    // The detail is left out for PutBack because that sentence already says it.
    if (!r.detail.empty() && r.end != WriteEnd::Written && r.end != WriteEnd::PutBack)
        text += " (" + r.detail + ")";
    return text;
}

}  // namespace orvane
