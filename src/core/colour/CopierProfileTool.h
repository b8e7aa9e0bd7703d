// The copier colour profile tool (dialog 306, CColorAdjustToolDlg) as a state machine: a profile
// loaded from a file or from the device, adjusted in the RGB or CMYK colour space (through a
// ColourSpaceAdjustment), saved to a file or sent to the device. The dialog presents what this
// holds (every control's enabling and text) and forwards its commands here; the messages go
// through the Prompter. `orvanectl colour` drives the same object.
//
// States: nothing loaded (only the load buttons work) -> loaded (colour-space list and Preview
// group enabled, Save and Update disabled, no pictures) -> adjusted (pictures and labels shown,
// Save enabled, Update enabled when there is a device). A new load returns to loaded from any
// state without asking; Save and a successful Update clear m_bUnsaved and stay in adjusted.
#pragma once

#include "core/Services.h"
#include "core/colour/ColourSpaceAdjust.h"
#include "core/colour/CopierProfile.h"
#include "core/session/BackupHook.h"

#include <optional>
#include <string>

namespace orvane::colour {

// Downloads the device's copier profile (a transfer on port 7777). False when the download
// fails (*error: the transfer library's code) or the device sends less than a whole profile
// (*error: XFER_ERR_FILE).
bool DownloadCopierProfile(const std::string& ip, CopierProfileImage& image, int* error = nullptr);

// Dialog 306 and its controls.
constexpr int IDD_COLOR_ADJUST_TOOL = 306;
constexpr int IDM_COLOR_ADJUST_TOOL = 32881;  // the view command that opens it
constexpr int IDC_FROM_FILE = 1586;
constexpr int IDC_FROM_DEVICE = 1207;
constexpr int IDC_LOCATION = 1618;
constexpr int IDC_COLOR_SPACE = 1211;
constexpr int IDC_PREVIEW_GROUP = 1604;
constexpr int IDC_ORIGINAL = 1605;
constexpr int IDC_MODIFIED = 1606;
constexpr int IDC_SAVE_TO_FILE = 1584;
constexpr int IDC_UPDATE_DEVICE = 1206;
// Items of the colour-space list; items 1 and 2 are also the colour spaces.
constexpr const char* g_colourSpaceItems[] = {"----------", "RGB", "CMYK"};

enum class ToolState { NothingLoaded, Loaded, Adjusted };

class CopierProfileTool {
public:
    // deviceIP: the one device item selected when the tool was opened, else empty.
    CopierProfileTool(std::string deviceIP, Prompter& prompter, const StringTable& strings, ProfileKey key);

    // ---- what the dialog shows ----
    ToolState state() const { return m_state; }
    const std::string& deviceIP() const { return m_strDeviceIP; }
    const std::string& location() const { return m_location; }          // 1618
    int colourSpaceSelection() const { return m_colourSpaceItem; }       // 1211 (0, 1 or 2)
    bool fromFileEnabled() const { return true; }                       // 1586
    bool fromDeviceEnabled() const { return !m_strDeviceIP.empty(); }   // 1207
    bool colourSpaceEnabled() const { return m_state != ToolState::NothingLoaded; }  // 1211
    bool previewGroupEnabled() const { return m_state != ToolState::NothingLoaded; }  // 1604
    bool previewLabelsVisible() const { return m_bShowPreview; }        // 1605, 1606
    bool saveEnabled() const { return m_state == ToolState::Adjusted; }  // 1584
    bool updateEnabled() const { return m_state == ToolState::Adjusted && !m_strDeviceIP.empty(); }  // 1206
    bool showPreview() const { return m_bShowPreview; }                 // the two pictures are drawn
    bool unsaved() const { return m_bUnsaved; }                         // m_bUnsaved

    const AdjustmentValues& loadedValues() const { return m_nLoaded; }
    const AdjustmentValues& currentValues() const { return m_nCurrent; }
    const ColorMatrixCode& matrixCode() const { return m_byMatrixCode; }
    const ToneCurves& curves() const { return m_byCurves; }
    const PreviewPicture& originalPicture() const { return m_original; }
    const PreviewPicture& modifiedPicture() const { return m_modified; }
    // The working profile: the last one loaded, with the last write-back and seal.
    const CopierProfileImage& workData() const { return m_pWorkData; }
    // The transfer library's error code of the last failed device download or upload.
    int lastTransferError() const { return m_lastError; }

    // ---- commands ----
    // 1586: asks for a profile file, then loadFile. False when nothing was loaded.
    bool onLoadFromFile();
    // Reads, decodes and tests a profile file: 61504 when it is no profile or its checksum does
    // not hold, the system's text when it cannot be read; the state is unchanged then.
    bool loadFile(const std::string& path);
    // 1207: downloads the device's profile (61605 when that fails; state unchanged).
    bool onLoadFromDevice();
    // 1211 selection change. Item 0 does nothing; items 1 and 2 give the adjustment to run
    // (dialog 308) for that colour space. Nothing before a profile is loaded.
    std::optional<ColourSpaceAdjustment> selectColourSpace(int item);
    // The adjustment ended with OK (or its close box); Cancel simply drops it.
    void acceptAdjustment(const AdjustmentResult& result);
    // 1584: write-back and seal, then asks for the file and saves it (encoded). False when
    // nothing was saved.
    bool onSaveToFile();
    // The same with the file given: no dialog has asked, so an existing regular file is
    // replaced only after 61563 (core/UserFiles.h).
    bool saveToFile(const std::string& path);
    // 1206: write-back (the checksum stays as loaded or as last saved) and upload; 61493 on
    // success, 61463 on failure.
    bool onUpdateDevice();
    // Esc, Enter and the close box: true when the tool may close (asks 61604 while unsaved).
    bool mayClose();

    // ---- the same transfers without an adjustment (orvanectl colour download / upload) ----
    // Saves the profile as loaded (sealed and encoded), without the write-back; 61563 as for
    // saveToFile.
    bool saveAsLoaded(const std::string& path);
    // Sends the profile as loaded, without the write-back.
    bool sendAsLoaded();

    // ---- backups ----
    // With backups set, every upload (onUpdateDevice, sendAsLoaded) first downloads the
    // device's current profile and saves it under operation; a download or a save that fails
    // shows MSG_BACKUP_FAILED (error icon) and nothing is sent. Null (the default): no backup.
    void setBackups(const BackupHook* backups, std::string operation = "colour-upload");

private:
    void commonLoad(const CopierProfileImage& image, const std::string& location);
    void writeBack();
    bool writeFile(const std::string& path);
    bool upload();
    // The device's profile downloaded and saved as a backup (no backups: true, nothing in
    // *current); false with 61725 shown when that failed.
    bool backUpDeviceProfile(std::optional<CopierProfileImage>* current, std::string* backup);
    // One upload of image under the temporary name; the transfer library's code in *code.
    bool sendImage(const CopierProfileImage& image, int* code, bool* fileFailed);
    void fileError(const std::string& path, const std::string& text);
    // A failure's text and, on a line of its own, why the device's last transfer call failed
    // (it could not be reached, stopped answering or broke off), when it was one of those.
    std::string withReason(const std::string& text) const;

    std::string m_strDeviceIP;
    Prompter& m_prompter;
    const StringTable& m_strings;
    ProfileKey m_key;

    ToolState m_state = ToolState::NothingLoaded;
    std::string m_location;
    int m_colourSpaceItem = 0;
    CopierProfileImage m_pWorkData;
    AdjustmentValues m_nLoaded = kNeutralValues;
    AdjustmentValues m_nCurrent = kNeutralValues;
    ColorMatrixCode m_byMatrixCode{};
    ToneCurves m_byCurves{};
    PreviewPicture m_original;
    PreviewPicture m_modified;
    bool m_bShowPreview = false;
    bool m_bUnsaved = false;
    int m_lastError = 0;
    const BackupHook* m_backups = nullptr;
    std::string m_backupOperation;
};

// m_strDeviceIP for command 32881: the address of the one selected item when exactly one item is
// selected and it is a device (not item 0, "New Device"); else empty.
std::string ColourToolDeviceIP(const std::vector<int>& selectedItems, const std::vector<std::string>& itemAddresses);

}  // namespace orvane::colour
