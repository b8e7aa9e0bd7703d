#include "core/profiles/ProfileCommands.h"

#include "core/backup/DeviceBackups.h"
#include "core/session/SessionContext.h"

#include <algorithm>
#include <utility>

namespace orvane {

bool ReadProfiles(const std::string& ip, std::vector<Profile>& profiles, const BookServices& services) {
    auto context = NewSessionContext(ip, SESSION_OP_GET_PROFILES);
    if (!services.runSession(*context))
        return false;
    profiles = DecodeProfiles(context->profiles, size_t(std::max(context->profileCount, 0)));
    return true;
}

bool PutProfiles(const std::string& ip, const std::vector<Profile>& profiles, const BookServices& services) {
    auto context = NewSessionContext(ip, SESSION_OP_PUT_PROFILES);
    if (!EncodeProfiles(profiles, context->profiles))
        return false;
    context->profileCount = int(profiles.size());
    return services.runSession(*context);
}

ExportOutcome ExportProfiles(const std::string& ip, const std::string& path, const BookServices& services,
                            std::vector<Profile>* exported) {
    return ExportProfiles(ip, FixedPath(path), services, exported);
}

ExportOutcome ExportProfiles(const std::string& ip, const FilePathChooser& choosePath, const BookServices& services,
                            std::vector<Profile>* exported) {
    return ExportBook(
        choosePath, exported, [&](std::vector<Profile>& profiles) { return ReadProfiles(ip, profiles, services); },
        [](const std::vector<Profile>& profiles, const std::string& file) { return WriteProfileFile(profiles, file); },
        MessageIcon::Error, services);
}

std::string DescribeProfilePlan(const ProfileWritePlan& plan) {
    if (plan.duplicateName)
        return "Nothing would be written: the profile name \"" + *plan.duplicateName + "\" would be there twice.";
    const long long total = static_cast<long long>(plan.targetCount + plan.added);
    if (plan.tooMany)
        return "Nothing would be written: " + CountText(total, "profile", "profiles") + " are more than " +
               std::to_string(PROFILE_MAX_COUNT) + ".";
    return "Would write " + CountText(total, "profile", "profiles") + " (" + std::to_string(plan.targetCount) +
           " of the device, " + std::to_string(plan.added) + " added).";
}

ProfileImport::ProfileImport(std::string targetIp, const BookServices& services)
    : m_targetIp(std::move(targetIp)), m_services(services) {}

bool ProfileImport::openTarget() { return ReadProfiles(m_targetIp, m_target, m_services); }

ProfileImport::Load ProfileImport::loadFile(const std::string& path) {
    m_fromDevice = false;
    const FileResult read = ReadProfileFile(path, m_source);
    if (read.ok())
        return Load::Loaded;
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
    m_source.clear();
    return false;
}

std::vector<Profile> ProfileImport::chosen(const std::vector<size_t>& selected) const {
    std::vector<Profile> out;
    for (size_t i : selected)
        if (i < m_source.size())
            out.push_back(m_source[i]);
    return out;
}

ProfileWritePlan ProfileImport::plan(const std::vector<size_t>& selected) const {
    return PrepareProfilesWrite(m_target, chosen(selected));
}

ProfileImportResult ProfileImport::commit(const std::vector<size_t>& selected) {
    ProfileImportResult result;
    m_selected = chosen(selected);
    result.plan = PrepareProfilesWrite(m_target, m_selected);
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
    if (!BackUpBeforeWrite(m_services, m_targetIp, m_fromDevice ? backup_op::PROFILES_COPY : backup_op::PROFILES_IMPORT,
                           asRead)) {
        m_target = asRead;  // nothing was sent: the device still holds what was read
        result.backupFailed = true;
        return result;
    }
    result.sent = true;
    result.completed = PutProfiles(m_targetIp, result.plan.profiles, m_services);
    return result;
}

bool AfterProfileCopy(const std::vector<Profile>& chosen, DeviceImportCounters& counters, const BookServices& services) {
    if (!counters.addImportedProfiles(chosen))
        return true;
    services.show(MSG_PROFILE_LIMIT, MessageIcon::Warning);
    return false;
}

}  // namespace orvane
