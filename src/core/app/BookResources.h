// The numbers of the book windows: the address-book windows of a file (dialog 206) and of
// another device (dialog 179), the profile window (206 as well), their controls and icons,
// and the message a window posts itself to load its source once it is shown.
#pragma once

#include "core/Commands.h"

#include <cstdint>

namespace orvane {

constexpr uint32_t IDD_ADDRESS_FILE = 206;    // "File": the rows of an address-book file
constexpr uint32_t IDD_PROFILE_FILE = 206;    // "File": the profiles of a file or of another device
constexpr uint32_t IDD_PHONE_FILE = 206;      // "File": the entries and groups of a phone-book file
constexpr uint32_t IDD_ADDRESS_DEVICE = 179;  // "MFP": the rows of another device's address book

constexpr uint32_t IDC_BOOK_FILE_LABEL = 1323;    // "File Name:" (or "Device Name:" for a device)
constexpr uint32_t IDC_BOOK_FILE_NAME = 1195;     // the file's path, or the source's name
constexpr uint32_t IDC_BOOK_FILE_LIST = 1194;     // the rows of the file (or of the device)
constexpr uint32_t IDC_BOOK_DEVICE_NAME = 1134;   // the other device's "%s(%s)"
constexpr uint32_t IDC_BOOK_DEVICE_LIST = 1135;   // the rows of the other device

// Under an import window's list: what the write will do (the dry run of the write).
constexpr const char* BOOK_WRITE_PLAN_NAME = "writePlan";

constexpr uint32_t IDI_BOOK_EMAIL = 243;    // an e-mail entry
constexpr uint32_t IDI_BOOK_OTHER = 245;    // a fax entry or a group
constexpr uint32_t IDI_BOOK_PROFILE = 260;  // a scan-to profile

// Posted by a window to itself through PostWhenIdle: load the source now that it shows.
constexpr uint32_t WM_LOAD_BOOK_SOURCE = WM_USER + 0x1000;  // 0x1400

// Texts of the windows' lists.
constexpr uint32_t IDS_COLUMN_NAME = 61456;            // "Name"
constexpr uint32_t IDS_COLUMN_EMAIL_ADDRESS = 61847;   // "E-mail Address"
constexpr uint32_t IDS_COLUMN_DESCRIPTION = 61459;     // "Description"
constexpr uint32_t IDS_COLUMN_PROFILE_NAME = 61580;    // "Profile Name"
constexpr uint32_t IDS_COLUMN_PROTOCOL = 61581;        // "Protocol"
constexpr uint32_t IDS_COLUMN_TARGET_URL = 61582;      // "Target URL"
constexpr uint32_t IDS_DEVICE_NAME = 61451;            // "Device Name"
constexpr uint32_t IDS_PRODUCT_NAME = 61586;           // "Orvane"

}  // namespace orvane
