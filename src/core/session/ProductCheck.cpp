#include "core/session/ProductCheck.h"

#include "core/DeviceProblem.h"
#include "core/IPAddress.h"
#include "devxfer.h"

namespace orvane {

int CheckDevice(const std::string& ip) {
    int productId = 0;
    // A text that is no strict address is never handed to the transfer library, which would
    // read "1.2.3" as another device's address: it does not answer.
    const bool answered = IsIPText(ip) && GetProductID(ip.c_str(), &productId) == 1;
    NoteTransferOutcome();
    if (!answered)
        return CHECK_DEVICE_NO_ANSWER;
    return productId == PRODUCT_ID_SUPPORTED ? CHECK_DEVICE_SUPPORTED : CHECK_DEVICE_OTHER_PRODUCT;
}

}  // namespace orvane
