/*
 * Reads, writes, exports and imports a device's scan-to profiles through sessions run by
 * BookServices. ReadProfiles and PutProfiles do the device work, and the rest builds on them.
 * ProfileImport holds the target's list and a source list: openTarget comes first, then loadFile
 * or loadDevice, then plan to look or commit to write. Commit sends the whole merged list, so it
 * depends on a complete read of the target. Failures are shown to the user through the services.
 */
#include "core/profiles/ProfileCommands.h"

#include "core/session/BookServices.h"
#include "core/session/SessionContext.h"

#include <algorithm>
#include <memory>
#include <utility>

namespace orvane {

bool ReadProfiles(const std::string& ip, std::vector<Profile>& profiles, const BookServices& services,
                  std::string* incomplete) {
    auto context = NewSessionContext(ip, SESSION_OP_GET_PROFILES);
    if (!services.runSession(*context))
        return false;
    // A partial read counts as a failure unless the caller passed incomplete, and with it the duty
    // to look at that text. The profiles argument is untouched on both failure paths.
    if (!context->incomplete.empty() && !incomplete) {
        services.showText(MSG_GET_PROFILES_FAILED,
                          IncompleteReadText(services, MSG_GET_PROFILES_FAILED, context->incomplete),
                          MessageIcon::Error);
        return false;
    }
    if (incomplete)
        *incomplete = context->incomplete;
    // A negative count from the session would turn into a huge size_t, so it is raised to 0 first.
    profiles = DecodeProfiles(context->profiles, size_t(std::max(context->profileCount, 0)));
    return true;
}

namespace {

// Gives null when the profiles cannot be encoded, so no session is started with half-filled data.
std::unique_ptr<SessionContext> putContext(const std::string& ip, const std::vector<Profile>& profiles) {
    auto context = NewSessionContext(ip, SESSION_OP_PUT_PROFILES);
    if (!EncodeProfiles(profiles, context->profiles))
        return nullptr;
    context->profileCount = int(profiles.size());
    return context;
}

}  // namespace

PutProfilesResult PutProfiles(const std::string& ip, const std::vector<Profile>& profiles, const BookServices& services,
                              const std::vector<Profile>* asRead, const char* backupOperation) {
    PutProfilesResult result;
    std::unique_ptr<SessionContext> context = putContext(ip, profiles);
    if (!context)
        return result;
    // The list as read is encoded before the write, to have it ready for putting back. It is null
    // without asRead, or when that list cannot be encoded.
    std::unique_ptr<SessionContext> back = asRead ? putContext(ip, *asRead) : nullptr;
    std::function<bool()> backUp;
    // An empty backUp means no backup; it takes both the list as read and an operation name. The
    // lambda refers to locals of this function, so it must not outlive the guarded write below.
    if (asRead && backupOperation)
        backUp = [&] { return BackUpBeforeWrite(services, ip, backupOperation, *asRead); };
    const GuardedWriteResult written =
        RunGuardedSessionWrite(ip, "scan-to profiles", *context, back.get(), backUp, services);
    result.interrupted = !written.begun;
    result.backupFailed = written.backupFailed;
    result.sent = written.sent;
    result.end = written.end;
    result.backup = written.backup;
    return result;
}

ExportOutcome ExportProfiles(const std::string& ip, const std::string& path, const BookServices& services,
                            std::vector<Profile>* exported, std::string* incomplete) {
    return ExportProfiles(ip, FixedPath(path), services, exported, incomplete);
}

// ExportBook gets the reading and the file writing as callbacks. An incomplete pointer passed here
// goes through to ReadProfiles, which then accepts a partial read and reports it there.
ExportOutcome ExportProfiles(const std::string& ip, const FilePathChooser& choosePath, const BookServices& services,
                            std::vector<Profile>* exported, std::string* incomplete) {
    return ExportBook(
        choosePath, exported, [&](std::vector<Profile>& profiles) { return ReadProfiles(ip, profiles, services, incomplete); },
        [](const std::vector<Profile>& profiles, const std::string& file) { return WriteProfileFile(profiles, file); },
        MessageIcon::Error, services);
}

std::string DescribeProfilePlan(const ProfileWritePlan& plan) {
    if (plan.duplicateName)
        return "Nothing would be written: the profile name \"" + *plan.duplicateName + "\" would be there twice.";
    // With 10 profiles on the device and 2 added, the total is 12, and the text names all three
    // numbers.
    const long long total = static_cast<long long>(plan.targetCount + plan.added);
    if (plan.tooMany)
        return "Nothing would be written: " + CountText(total, "profile", "profiles") + " are more than " +
               std::to_string(PROFILE_MAX_COUNT) + ".";
    return "Would write " + CountText(total, "profile", "profiles") + " (" + std::to_string(plan.targetCount) +
           " of the device, " + std::to_string(plan.added) + " added).";
}

ProfileImport::ProfileImport(std::string targetIp, const BookServices& services)
    : m_targetIp(std::move(targetIp)), m_services(services) {}

// No incomplete pointer is passed, so a partly read target fails here. Otherwise commit would
// build the list it writes from a target with profiles left out.
bool ProfileImport::openTarget() { return ReadProfiles(m_targetIp, m_target, m_services); }

ProfileImport::Load ProfileImport::loadFile(const std::string& path) {
    m_fromDevice = false;
    const FileResult read = ReadProfileFile(path, m_source);
    if (read.ok())
        return Load::Loaded;
    // The source is emptied on failure so that a later plan or commit cannot pick profiles from a
    // file that did not load.
    m_source.clear();
    if (read.messageId == MSG_ERROR_OPENING_FILE) {
        m_services.showText(read.messageId, read.textWithDetail(m_services.texts()), MessageIcon::Information);
        return Load::CannotOpen;
    }
    m_services.showText(read.messageId, read.textWithDetail(m_services.texts()), MessageIcon::Error);
    return Load::FormatIncorrect;
}

bool ProfileImport::loadDevice(const std::string& sourceIp) {
    m_fromDevice = true;
    if (ReadProfiles(sourceIp, m_source, m_services))
        return true;
    // ReadProfiles leaves its output alone when it fails, so without this the source loaded before
    // would still be there to choose from.
    m_source.clear();
    return false;
}

// Indexes past the end of the source are skipped, for instance from a selection made before the
// source was emptied. The result follows the order of selected, and an index given twice is copied
// twice.
std::vector<Profile> ProfileImport::chosen(const std::vector<size_t>& selected) const {
    std::vector<Profile> out;
    for (size_t i : selected)
        if (i < m_source.size())
            out.push_back(m_source[i]);
    return out;
}

// Changes no member, so it can be called for each new selection; commit works out its plan with
// the same function.
ProfileWritePlan ProfileImport::plan(const std::vector<size_t>& selected) const {
    return PrepareProfilesWrite(m_target, chosen(selected));
}

ProfileImportResult ProfileImport::commit(const std::vector<size_t>& selected) {
    ProfileImportResult result;
    m_selected = chosen(selected);
    result.plan = PrepareProfilesWrite(m_target, m_selected);
    // Copied before m_target is replaced, because PutProfiles needs the old list for the backup
    // and for putting it back.
    const std::vector<Profile> asRead = m_target;
    m_target = result.plan.profiles;
    if (result.plan.duplicateName) {
        m_services.show(MSG_PROFILE_NAME_EXISTS, MessageIcon::Warning, MessageButtons::Ok, {*result.plan.duplicateName});
        return result;
    }
    if (result.plan.tooMany) {
        m_services.show(MSG_PROFILE_LIMIT, MessageIcon::Warning);
        return result;
    }
    const PutProfilesResult put =
        PutProfiles(m_targetIp, result.plan.profiles, m_services, &asRead,
                    m_fromDevice ? backup_op::PROFILES_COPY : backup_op::PROFILES_IMPORT);
    // Unknown and Inconsistent keep the new list along with Written, since after those ends the
    // old list cannot be assumed to be on the device.
    if (put.end != WriteEnd::Written && put.end != WriteEnd::Unknown && put.end != WriteEnd::Inconsistent)
        m_target = asRead;  // the device holds what was read: nothing was taken, or it was put back
    result.backupFailed = put.backupFailed;
    result.sent = put.sent;
    result.completed = put.completed();
    result.end = put.end;
    return result;
}

// Returns whether copying may go on: true while the counters accept the profiles, false once the
// limit message has been shown.
bool AfterProfileCopy(const std::vector<Profile>& chosen, DeviceImportCounters& counters, const BookServices& services) {
    if (!counters.addImportedProfiles(chosen))
        return true;
    services.show(MSG_PROFILE_LIMIT, MessageIcon::Warning);
    return false;
}

}  // namespace orvane
