#include "core/colour/CopierProfileTool.h"

#include "core/IPAddress.h"
#include "core/DeviceProblem.h"
#include "core/PrivateTempFolder.h"
#include "core/session/DeviceWrites.h"
#include "core/UserFiles.h"
#include "devxfer.h"

#include <unistd.h>

namespace orvane::colour {

// The prompter and the string table are kept as references, so both must outlive the tool. The two
// pictures start as the same sample until an adjustment replaces them.
CopierProfileTool::CopierProfileTool(std::string deviceIP, Prompter& prompter, const StringTable& strings,
                                     ProfileKey key)
    : m_strDeviceIP(std::move(deviceIP)),
      m_prompter(prompter),
      m_strings(strings),
      m_key(std::move(key)),
      m_original(SamplePicture()),
      m_modified(SamplePicture()) {}

void CopierProfileTool::fileError(const std::string& path, const std::string& text) {
    m_prompter.message(0, path + ": " + text, MessageIcon::Error, MessageButtons::OkCancel);
}

bool CopierProfileTool::onLoadFromFile() {
    FileChoice choice;
    choice.filter = COPIER_PROFILE_FILTER;
    std::optional<std::string> path = m_prompter.chooseFile(choice);
    return path && loadFile(*path);
}

// Both failures return before commonLoad, so a profile loaded earlier, its adjustment and the
// state survive a bad file.
bool CopierProfileTool::loadFile(const std::string& path) {
    ProfileFile file = ReadCopierProfileFile(path, m_key);
    switch (file.status) {
    case ProfileFileStatus::CannotRead: fileError(path, file.detail); return false;
    case ProfileFileStatus::FormatIncorrect:
        m_prompter.message(IDS_PROFILE_FORMAT_INCORRECT, m_strings.text(IDS_PROFILE_FORMAT_INCORRECT),
                           MessageIcon::Error, MessageButtons::Ok);
        return false;
    case ProfileFileStatus::Ok: break;
    }
    commonLoad(file.image, path);
    return true;
}

bool DownloadCopierProfile(const std::string& ip, CopierProfileImage& image, int* error) {
    std::vector<uint8_t> fileData(COPIER_PROFILE_SIZE, 0);
    int received = 0;
    // A text that is no strict address could name another device to the transfer library: it
    // fails as a connection that cannot be made.
    int code = XFER_ERR_SOCKET;
    const int ok =
        IsIPText(ip) && DownLoad(ip.c_str(), COPIER_PROFILE_TRANSFER_TYPE, reinterpret_cast<char*>(fileData.data()),
                                 static_cast<int>(fileData.size()), &received, &code);
    // A device that sends less than a whole profile has not sent its profile: working on the
    // zeros after it, and sending them back, would spoil the device's colours.
    if (!ok || received < static_cast<int>(COPIER_PROFILE_SIZE)) {
        if (error)
            *error = ok ? XFER_ERR_FILE : code;
        return false;
    }
    image = CopierProfileImage(std::move(fileData));
    return true;
}

std::string CopierProfileTool::withReason(const std::string& text) const {
    return WithDeviceProblem(text, m_strDeviceIP, NoteTransferOutcome(), m_strings);
}

bool CopierProfileTool::onLoadFromDevice() {
    if (m_strDeviceIP.empty())
        return false;
    CopierProfileImage image;
    int code = 0;
    if (!DownloadCopierProfile(m_strDeviceIP, image, &code)) {
        m_lastError = code;
        m_prompter.message(IDS_LOAD_PROFILE_FAILED, withReason(m_strings.text(IDS_LOAD_PROFILE_FAILED)),
                           MessageIcon::Error, MessageButtons::Ok);
        return false;
    }
    commonLoad(image, m_strDeviceIP);
    return true;
}

void CopierProfileTool::setBackups(const BackupHook* backups, std::string operation) {
    m_backups = backups;
    m_backupOperation = std::move(operation);
}

bool CopierProfileTool::backUpDeviceProfile(std::optional<CopierProfileImage>* current, std::string* backup) {
    if (!m_backups)
        return true;
    // Nothing earlier read the device's profile: the backup downloads it now (port 7777).
    CopierProfileImage image;
    int code = 0;
    std::string why;
    if (!DownloadCopierProfile(m_strDeviceIP, image, &code)) {
        m_lastError = code;
        why = "its copier profile could not be downloaded (transfer error " + std::to_string(code) + ")";
    } else {
        const BackupSaveResult saved = m_backups->saveColourProfile(m_strDeviceIP, m_backupOperation, image);
        if (saved.ok) {
            *current = image;
            *backup = saved.path;
            return true;
        }
        why = saved.message;
    }
    m_prompter.message(MSG_BACKUP_FAILED, BackupFailedText(m_strings, m_strDeviceIP, why), MessageIcon::Error,
                       MessageButtons::Ok);
    return false;
}

void CopierProfileTool::commonLoad(const CopierProfileImage& image, const std::string& location) {
    m_nLoaded = image.values();
    m_nCurrent = m_nLoaded;
    m_byMatrixCode = image.matrixCode();
    m_byCurves = image.curves();
    m_location = location;
    m_bShowPreview = false;
    m_bUnsaved = false;
    m_pWorkData = image;
    m_state = ToolState::Loaded;
    // A new profile starts at the list's first item, so that choosing a colour space again
    // opens its adjustment.
    m_colourSpaceItem = 0;
}

std::optional<ColourSpaceAdjustment> CopierProfileTool::selectColourSpace(int item) {
    // A refused item leaves the selection as it was. With a profile loaded, 0 is stored but gives
    // no adjustment, 2 is stored and gives a CMYK one, and 3 or -1 is refused.
    if (m_state == ToolState::NothingLoaded || item < 0 || item > COLOR_SPACE_CMYK)
        return std::nullopt;
    // The list keeps its selection, whatever the adjustment's end.
    m_colourSpaceItem = item;
    if (item == 0)
        return std::nullopt;
    return ColourSpaceAdjustment(item, m_nLoaded, m_nCurrent);
}

void CopierProfileTool::acceptAdjustment(const AdjustmentResult& result) {
    if (m_state == ToolState::NothingLoaded)
        return;
    m_bShowPreview = true;
    m_bUnsaved = true;
    // m_nLoaded is left alone, so a later adjustment still receives the loaded profile's values
    // beside the current ones.
    m_nCurrent = result.current;
    m_byMatrixCode = result.matrixCode;
    m_byCurves = result.curves;
    m_original = result.original;
    m_modified = result.modified;
    m_state = ToolState::Adjusted;
}

// Until this runs, m_pWorkData still holds the values, matrix and curves of the load or of the
// previous write-back.
void CopierProfileTool::writeBack() {
    m_pWorkData.setValues(m_nCurrent);
    m_pWorkData.setMatrixCode(m_byMatrixCode);
    m_pWorkData.setCurves(m_byCurves);
}

bool CopierProfileTool::writeFile(const std::string& path) {
    std::string error;
    if (!WriteCopierProfileFile(path, m_pWorkData, m_key, &error)) {
        // The reason names the file already; the message is the one of every file that cannot
        // be written (61544).
        m_prompter.message(61544, m_strings.text(61544) + "\n" + error, MessageIcon::Error, MessageButtons::OkCancel);
        return false;
    }
    return true;
}

bool CopierProfileTool::onSaveToFile() {
    if (m_state != ToolState::Adjusted)
        return false;
    // Write-back comes before the seal so that the seal is made over the adjusted data. Both
    // precede the file choice: after a cancel the working profile already holds the adjustment,
    // while m_bUnsaved stays set.
    writeBack();
    SealCopierProfile(m_pWorkData);
    FileChoice choice;
    choice.save = true;
    choice.filter = COPIER_PROFILE_FILTER;
    choice.defaultExtension = "bin";
    std::optional<std::string> path = m_prompter.chooseFile(choice);
    if (!path || !writeFile(*path))
        return false;
    m_bUnsaved = false;
    return true;
}

bool CopierProfileTool::saveToFile(const std::string& path) {
    if (m_state != ToolState::Adjusted)
        return false;
    // No file dialog has asked: an existing file is replaced only after 61563.
    if (!ConfirmOutputFile(path, m_prompter, m_strings))
        return false;
    writeBack();
    if (!writeFile(path))
        return false;
    m_bUnsaved = false;
    return true;
}

bool CopierProfileTool::onUpdateDevice() {
    if (!updateEnabled())
        return false;
    writeBack();
    if (!upload())
        return false;
    m_bUnsaved = false;
    return true;
}

bool CopierProfileTool::sendImage(const CopierProfileImage& image, int* code, bool* fileFailed) {
    *fileFailed = false;
    std::optional<PrivateTempFolder> folder = PrivateTempFolder::create();
    if (!folder) {
        *fileFailed = true;
        m_prompter.message(IDS_UPDATE_WATER_MARK_FAILED, m_strings.text(IDS_UPDATE_WATER_MARK_FAILED),
                           MessageIcon::Error, MessageButtons::Ok);
        return false;
    }
    const std::string path = folder->file(COPIER_PROFILE_UPLOAD_NAME);
    std::string error;
    bool created = false;
    if (!WriteWholeFile(path, image.data(), COPIER_PROFILE_SIZE, &error, &created)) {
        *fileFailed = true;
        if (created)
            fileError(path, error);
        else
            m_prompter.message(IDS_UPDATE_WATER_MARK_FAILED, m_strings.text(IDS_UPDATE_WATER_MARK_FAILED),
                               MessageIcon::Error, MessageButtons::Ok);
        return false;
    }
    *code = XFER_ERR_SOCKET;
    const int ok =
        IsIPText(m_strDeviceIP) && UpLoad(m_strDeviceIP.c_str(), COPIER_PROFILE_TRANSFER_TYPE, path.c_str(), code);
    ::unlink(path.c_str());
    return ok != 0;
}

bool CopierProfileTool::upload() {
    // One write of one section: begun only while no interrupt has come, noted as it goes.
    DeviceWriteScope scope(m_strDeviceIP, "copier profile");
    if (!scope.begun())
        return false;
    std::optional<CopierProfileImage> current;
    std::string backup;
    if (!backUpDeviceProfile(&current, &backup)) {
        scope.end(WriteEnd::NotWritten, "the backup could not be saved");
        return false;
    }
    scope.setBackup(backup);
    int code = 0;
    bool fileFailed = false;
    scope.noteSection("copier profile", WriteSection::Unanswered);
    if (sendImage(m_pWorkData, &code, &fileFailed)) {
        scope.noteSection("copier profile", WriteSection::Acknowledged);
        scope.end(WriteEnd::Written);
        m_prompter.message(IDS_PROFILE_UPDATE_SUCCESSFUL, m_strings.text(IDS_PROFILE_UPDATE_SUCCESSFUL),
                           MessageIcon::Information, MessageButtons::Ok);
        return true;
    }
    if (fileFailed) {
        scope.noteSection("copier profile", WriteSection::NotSent);
        scope.end(WriteEnd::NotWritten);
        return false;
    }
    m_lastError = code;
    m_prompter.message(IDS_UPDATE_WATER_MARK_FAILED, withReason(m_strings.text(IDS_UPDATE_WATER_MARK_FAILED)),
                       MessageIcon::Information, MessageButtons::Ok);
    // Refused, or a status the device answered after the data: it did not take the profile. A
    // connection that broke or a final answer that never came leaves it open: the profile as
    // downloaded goes back, so the device surely holds one of the two.
    const bool answered = code != XFER_ERR_SOCKET && code != XFER_ERR_TIMEOUT;
    if (answered) {
        scope.noteSection("copier profile", WriteSection::Refused);
        scope.end(WriteEnd::NotWritten);
        return false;
    }
    const std::string what = "The copier profile of " + m_strDeviceIP;
    const std::string sent = "the copier profile went out without an answer";
    if (current) {
        scope.beginPutBack();
        int backCode = 0;
        bool backFile = false;
        scope.noteSection("copier profile", WriteSection::Unanswered);
        if (sendImage(*current, &backCode, &backFile)) {
            scope.noteSection("copier profile", WriteSection::Acknowledged);
            scope.end(WriteEnd::PutBack, "put back as it was downloaded");
            m_prompter.message(MSG_WRITE_PUT_BACK, FillText(m_strings.text(MSG_WRITE_PUT_BACK), {what, sent}),
                               MessageIcon::Warning, MessageButtons::Ok);
            return false;
        }
    }
    scope.end(WriteEnd::Unknown, current ? "could not be put back" : "");
    std::string text = FillText(m_strings.text(MSG_WRITE_NOT_WHOLE), {what, sent});
    if (!backup.empty())
        text += "\n" + FillText(m_strings.text(MSG_WRITE_BACKUP_HINT), {backup});
    m_prompter.message(MSG_WRITE_NOT_WHOLE, text, MessageIcon::Error, MessageButtons::Ok);
    return false;
}

bool CopierProfileTool::mayClose() {
    if (!m_bUnsaved)
        return true;
    return m_prompter.message(IDS_QUIT_WITHOUT_SAVING, m_strings.text(IDS_QUIT_WITHOUT_SAVING), MessageIcon::Question,
                              MessageButtons::YesNo) == MessageAnswer::Yes;
}

bool CopierProfileTool::saveAsLoaded(const std::string& path) {
    return m_state != ToolState::NothingLoaded && ConfirmOutputFile(path, m_prompter, m_strings) && writeFile(path);
}

// The tests run left to right, so the backup, the transfer and their messages start only with a
// profile loaded and an address known.
bool CopierProfileTool::sendAsLoaded() {
    return m_state != ToolState::NothingLoaded && !m_strDeviceIP.empty() && upload();
}

// With three addresses, the selection {2} gives itemAddresses[2], while {0}, {3}, {1, 2} and an
// empty selection all give an empty string, which disables the tool's device commands.
std::string ColourToolDeviceIP(const std::vector<int>& selectedItems, const std::vector<std::string>& itemAddresses) {
    if (selectedItems.size() != 1)
        return {};
    const int item = selectedItems.front();
    if (item <= 0 || static_cast<size_t>(item) >= itemAddresses.size())
        return {};
    return itemAddresses[static_cast<size_t>(item)];
}

}  // namespace orvane::colour
