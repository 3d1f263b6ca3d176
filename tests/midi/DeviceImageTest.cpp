/*
 * Pins down the 40-byte mapping image byte by byte: what the templates hold, which bytes the
 * DeviceImage calls change or leave alone, and how Defa reads them back. The tests act on the live
 * image curr and compare a snapshot of it with an image that expectedImage builds on its own.
 * Steps within a test build on each other, since a call works on whatever the earlier ones left in
 * curr.
 */
#include "midi/Messages.h"
#include "support/ImageFixture.h"

#include <LumoBuildConfig.h>

namespace
{
    // Slot s keeps its channel in byte 6 + s and its value in byte 14 + s. Channels are given as
    // stored, counted from 0, so a control on channel 4 is passed as 3. Bytes not set here must be
    // 0 in the image too.
    std::vector<int> expectedImage (int type, std::array<int, 8> values, int mode, int trigger = 0, int status = 0,
                                    std::array<int, 8> channels = {})
    {
        std::vector<int> b (40, 0);
        b[0] = 0xF0;
        b[1] = LumoBuild::manufacturerId;
        b[2] = 0x03;
        b[3] = 0x00;
        b[4] = 0x4E;
        b[5] = 0x4E;
        for (int s = 0; s < 8; ++s)
        {
            b[(size_t) (6 + s)] = channels[(size_t) s];
            b[(size_t) (14 + s)] = values[(size_t) s];
        }
        b[22] = type;
        b[23] = trigger;
        b[24] = status;
        b[29] = mode;
        b[39] = 0xF7;
        return b;
    }

    std::vector<int> bytesOf (const std::uint8_t* p) { return { p, p + imageSize }; }

    const std::array<int, 8> gtrValues { 23, 24, 20, 21, 16, 17, 18, 19 };
    const std::array<int, 8> logicValues { 89, 88, 86, 95, 91, 92, 93, 94 };
} // namespace

using DeviceImageTest = ImageTest;

TEST_F (DeviceImageTest, InitialBytesAndTemplates)
{
    // The initial image has the type and mode of the GTR template but zeros for all eight values.
    EXPECT_EQ (imageBytes(), expectedImage (11, {}, 0));
    EXPECT_EQ (bytesOf (gtr0), expectedImage (11, gtrValues, 0));
    EXPECT_EQ (bytesOf (lv0), expectedImage (9, { 40, 41, 42, 43, 44, 45, 46, 47 }, 1));
    EXPECT_EQ (bytesOf (lg0), expectedImage (9, logicValues, 2));
    EXPECT_EQ (bytesOf (sp0), expectedImage (9, { 78, 89, 86, 95, 91, 92, 93, 94 }, 3));

    // Addresses are compared here, not contents. The entries for modes 4 to 6 point at the live
    // image itself.
    EXPECT_EQ (arr0ForMoid[0], gtr0);
    EXPECT_EQ (arr0ForMoid[3], sp0);
    for (int m = 4; m < 7; ++m)
        EXPECT_EQ (arr0ForMoid[m], curr);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ (aids[i], i);
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ (modIdForSel[i], i);
}

TEST_F (DeviceImageTest, LoadDefaultsCopiesTheWholeGtrTemplate)
{
    // Trigger and status are moved off their defaults first, so a load that copied only channels
    // and values would fail.
    DeviceImage::setTriggerMode (2);
    DeviceImage::setDeviceStatus (2);
    DeviceImage::stabilise (5);
    DeviceImage::loadDefaults();
    EXPECT_EQ (imageBytes(), bytesOf (gtr0));
}

TEST_F (DeviceImageTest, ChannelAndValueWrites)
{
    DeviceImage::loadDefaults();
    DeviceImage::setChan (3, 16);
    EXPECT_EQ (curr[8], 15);
    EXPECT_EQ (Defa::getChan (3), 16);

    DeviceImage::setValue (8, 127);
    EXPECT_EQ (curr[21], 127);
    EXPECT_EQ (Defa::getMsVal (8), 127);
    EXPECT_EQ (Defa::factoryValue (0, 8), 127); // reads the live image, not a template

    // The channel reader uses the low nibble only.
    curr[6] = 0x12;
    // 0x12 & 0x0F is 2, and channels count from 1, hence 3.
    EXPECT_EQ (Defa::getChan (1), 3);
}

TEST_F (DeviceImageTest, ControlIdsWithoutASlotTouchNothing)
{
    DeviceImage::loadDefaults();
    const auto before = imageBytes();
    for (int id : { -1, 0, 9, 100 })
    {
        DeviceImage::setChan (id, 5);
        DeviceImage::setValue (id, 99);
        // Reads without a slot fall back to channel 1 and value 0, which are also valid settings;
        // only the -1 of slotFor and kindForCid tells the cases apart.
        EXPECT_EQ (Defa::getChan (id), 1) << id;
        EXPECT_EQ (Defa::getMsVal (id), 0) << id;
        EXPECT_EQ (Defa::factoryValue (0, id), 0) << id;
        EXPECT_EQ (Defa::kindForCid (id), -1) << id;
        EXPECT_EQ (DeviceImage::slotFor (id), -1) << id;
    }
    EXPECT_EQ (imageBytes(), before);
    for (int id = 1; id <= 8; ++id)
        EXPECT_EQ (Defa::kindForCid (id), 0);
}

TEST_F (DeviceImageTest, TemplateLoadKeepsTriggerAndStatus)
{
    DeviceImage::setTriggerMode (2);
    DeviceImage::setDeviceStatus (2);
    DeviceImage::selectMode (2);
    // Trigger mode 2 is stored as 0x55 and status 2 as 1. Selecting a template mode keeps both
    // bytes, unlike loadDefaults.
    EXPECT_EQ (imageBytes(), expectedImage (9, logicValues, 2, 0x55, 1));

    DeviceImage::setTriggerMode (1);
    EXPECT_EQ (curr[23], 0);
}

TEST_F (DeviceImageTest, UserModesKeepChannelsAndValues)
{
    DeviceImage::selectMode (2);
    DeviceImage::setChan (1, 4);
    DeviceImage::selectMode (5);
    // Only the type and mode bytes change; channel 4, stored as 3, and the values of mode 2 carry
    // over.
    EXPECT_EQ (imageBytes(), expectedImage (11, logicValues, 5, 0, 0, { 3, 0, 0, 0, 0, 0, 0, 0 }));

    DeviceImage::selectMode (4);
    EXPECT_EQ (curr[22], 9);
    EXPECT_EQ (curr[29], 4);
    DeviceImage::selectMode (6);
    EXPECT_EQ (curr[22], 12);
    EXPECT_EQ (valueBytes(), std::vector<int> (logicValues.begin(), logicValues.end()));

    // Going back to a template mode does overwrite the values.
    DeviceImage::selectMode (1);
    EXPECT_EQ (Defa::getMsVal (1), 40);
    EXPECT_EQ (Defa::getMsVal (8), 47);
    EXPECT_EQ (Defa::getMsgType (1), 9);
    EXPECT_EQ (curr[29], 1);
}

TEST_F (DeviceImageTest, ModesOutsideTheRangeChangeNothing)
{
    const auto before = imageBytes();
    for (int m : { -1, 7 })
        DeviceImage::selectMode (m);
    EXPECT_EQ (imageBytes(), before);
}

TEST_F (DeviceImageTest, MappingMessageIsAStampedCopy)
{
    DeviceImage::selectMode (2);
    const auto message = Messages::makeStart (5);
    ASSERT_EQ (message.getRawDataSize(), 40);
    // Only the mode byte is stamped with 5; type 9 and the values still come from mode 2.
    auto expected = expectedImage (9, logicValues, 5);
    EXPECT_EQ (bytesOf (message.getRawData()), expected);
    EXPECT_EQ (curr[29], 2); // the image keeps its own mode byte
    EXPECT_TRUE (message.isSysEx());
}
