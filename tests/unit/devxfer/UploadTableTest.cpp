// The waits of each upload type, which only a device that takes minutes to answer would
// show; the commands and sources of the types are proved against devices.
#include "upload.h"

#include <gtest/gtest.h>

TEST(UploadTypeTable, WaitsOfEachType) {
    // Types with longer waits: the firmware images that the device checks before it answers.
    struct Wait {
        unsigned type;
        int replyWait;
        int statusWait;
    } longer[] = {{1, 60, 240}, {5, 600, 600}, {6, 60, 360}, {24, 600, 600}, {27, 60, 240}};
    for (unsigned type = 0; type <= 32; ++type) {
        devxfer::UploadType t = devxfer::uploadType(type);
        if (type == 12) {
            EXPECT_EQ(t.source, devxfer::UploadSource::None);
            continue;
        }
        int reply = 60, status = 60;
        for (const Wait& w : longer)
            if (w.type == type) {
                reply = w.replyWait;
                status = w.statusWait;
            }
        EXPECT_EQ(t.replyWait, reply) << type;
        EXPECT_EQ(t.statusWait, status) << type;
    }
}
