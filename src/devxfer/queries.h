// Internal: the query and download exchanges on an open connection, so that the reply
// readers can be driven by any peer (a socket pair in the fuzz targets).
#pragma once

#include "transport.h"

namespace devxfer {

enum QueryCommand : int32_t {
    kCmdRemoteStatus = 30,
    kCmdProductId = 31,
    kCmdProductInfo = 32,
    kCmdDeviceInfo = 43,
};

constexpr int kQueryWaitSeconds = 60;
constexpr int kDownloadDataWaitSeconds = 10;
constexpr int kStatusTextSize = 260;
constexpr int kMacFieldSize = 16;
constexpr int kNameFieldSize = 20;

// Command code of a download type (0 to 10), or -1 for a type that has none.
int downloadCommand(unsigned type);

// Each runs the whole exchange after the connect and returns the export's result.
int runStatusQuery(Connection& c, int* status, char* text);
int runProductIdQuery(Connection& c, int* productId);
int runProductInfoQuery(Connection& c, int* first, int* second);
int runDeviceInfoQuery(Connection& c, int* first, int* second, char* macText, char* deviceName);
int runDownload(Connection& c, int32_t command, char* buffer, int bufferSize, int* receivedLength);

}  // namespace devxfer
