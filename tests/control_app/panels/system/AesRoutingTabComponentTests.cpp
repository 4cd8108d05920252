/*
 * Checks a routing tab in which each output position has a box naming the AES channel that feeds
 * it. The device tree stores the reverse: each channel holds the position it feeds, so one choice
 * in a box may have to change several channels. Tests either write a channel's source, as a device
 * would, and read the boxes, or choose in a box and read the channels. Item ids are the zero-based
 * channel plus 2, so "AES 1" has id 2, and a selected id of 0 means that nothing is selected.
 */
#include "tests/control_app/panels/system/SystemTestSupport.h"

#include <gtest/gtest.h>

using namespace tavra::test;
using namespace tavra::test::system;

namespace
{
    // Binds the tab to its own fixture device. The tab is declared after the device, so it is
    // destroyed before the trees it listens to.
    struct BoundAesTab
    {
        BoundAesTab()
        {
            tab.setSize (900, 900);
            tab.setDevice (outputsOf (device), aesRouterOf (device), device.service);
        }

        juce::ValueTree source (int channel)
        {
            return parameterOf (aesRouterOf (device).getChild (channel), parameterNames::source);
        }

        int sourceOf (int channel)   { return (int) source (channel)[ids::value]; }
        // Tree listeners run inside setProperty, so the boxes can be read straight afterwards
        // without pumping messages.
        void setSource (int channel, int position)   { source (channel).setProperty (ids::value, position, nullptr); }

        /** What the user does: picks an item of the box of that output position. */
        void choose (int position, int itemId)
        {
            // The synchronous notification makes the tab's reaction finish before this returns; an
            // asynchronous one would leave the tree unchanged for the checks that follow.
            tab.getRoutingBox (position).setSelectedId (itemId, juce::sendNotificationSync);
        }

        int shownId (int position)   { return tab.getRoutingBox (position).getSelectedId(); }

        FixtureDevice device = loadFixtureDevice();
        AesRoutingTabComponent tab { roomView() };
    };
}

TEST (AesRoutingTab, ShowsOneBoxPerOutputBesideTheMasterWithTheChannelThatFeedsIt)
{
    BoundAesTab aes;
    ASSERT_EQ (aes.tab.getNumRoutingBoxes(), 18);   // 16 speakers and 2 headphones

    auto& first = aes.tab.getRoutingBox (0);
    EXPECT_EQ (first.getTitle(), "L");
    EXPECT_EQ (first.getNumItems(), 17);
    EXPECT_EQ (first.getItemText (0), "None");
    EXPECT_EQ (first.getItemText (16), "AES 16");
    EXPECT_EQ (first.getTextWhenNothingSelected(), "None");

    // The fixture routes channel c to output position c.
    for (int position = 0; position < 11; ++position)
        EXPECT_EQ (aes.shownId (position), position + 2) << "position " << position;
}

TEST (AesRoutingTab, ChoosingAChannelFreesTheOutputsOldChannelAndRoutesTheNewOne)
{
    BoundAesTab aes;
    aes.setSource (5, 2);   // AES 6 feeds the third output
    // Channels 2 and 5 shared position 2 until this line. Now channels 2 and 7 share position 7,
    // whose box shows id 4, channel 2, rather than id 9.
    aes.setSource (2, 7);   // AES 3 feeds the eighth
    ASSERT_EQ (aes.shownId (2), 7);
    ASSERT_EQ (aes.shownId (7), 4);

    // Id 4 is channel 2, so two channels must change: channel 5 lets go of position 2, and channel
    // 2 moves there from position 7.
    aes.choose (2, 4);   // "AES 3" for the third output

    EXPECT_EQ (aes.sourceOf (2), 2);
    EXPECT_EQ (aes.sourceOf (5), -1) << "its old channel is freed";
    EXPECT_EQ (aes.shownId (2), 4);
    EXPECT_EQ (aes.shownId (7), 9) << "AES 3 left the eighth output, where AES 8 shows again";

    for (int channel : { 0, 1, 3, 4, 6, 7 })
        EXPECT_EQ (aes.sourceOf (channel), channel) << "channel " << channel << " untouched";
}

TEST (AesRoutingTab, ChoosingNoneOnlyFreesTheOutput)
{
    BoundAesTab aes;
    // Channels 3 and 9 now both feed position 3, so freeing only the channel the box shows would
    // leave the other one routed.
    aes.setSource (9, 3);   // two channels on the fourth output, as a device might report it

    aes.choose (3, AesRoutingTabComponent::noneId);

    EXPECT_EQ (aes.sourceOf (3), -1);
    EXPECT_EQ (aes.sourceOf (9), -1);
    EXPECT_EQ (aes.tab.getRoutingBox (3).getText(), "None");
    EXPECT_EQ (aes.sourceOf (4), 4);
}

TEST (AesRoutingTab, FollowsTheDevicesRoutingAndShowsNothingForAPositionBeyondTheBoxes)
{
    BoundAesTab aes;

    struct Case { int value; int shownAt; };
    // With 18 boxes, 17 is the last valid position and 18 the first one beyond them; a shownAt of
    // -1 means no box may show the channel.
    const std::vector<Case> cases { { 6, 6 }, { -1, -1 }, { 18, -1 }, { 100, -1 }, { 17, 17 } };

    for (const auto& c : cases)
    {
        aes.setSource (3, c.value);
        EXPECT_NE (aes.shownId (3), 5) << "the old box is cleared for " << c.value;

        for (int position = 0; position < aes.tab.getNumRoutingBoxes(); ++position)
        {
            if (aes.shownId (position) == 5)
            {
                EXPECT_EQ (position, c.shownAt) << "value " << c.value;
            }
        }

        // The loop above only rejects wrong boxes and would pass if none showed the channel, so
        // the expected box is checked by itself.
        if (c.shownAt >= 0)
        {
            EXPECT_EQ (aes.shownId (c.shownAt), 5) << "value " << c.value;
        }
    }
}

TEST (AesRoutingTab, APositionTheChannelsModelCannotHoldRoutesNothing)
{
    // The channels' model names the sixteen speakers; it would turn the first headphone's position into
    // the last speaker's.
    BoundAesTab aes;

    // Id 3 is channel 1, which feeds position 1 and must stay there; position 16 is one past the
    // last speaker, 15.
    aes.choose (16, 3);   // "AES 2" for the first headphone output

    EXPECT_EQ (aes.sourceOf (1), 1) << "not moved to another speaker";
    EXPECT_EQ (aes.sourceOf (15), 15);
    EXPECT_EQ (aes.shownId (16), 0) << "the box shows what the tree holds";
    EXPECT_EQ (aes.shownId (1), 3);
}

TEST (AesRoutingTab, PlacesTheBoxesBesideTheirSpeakersAndNotTheHeadphones)
{
    BoundAesTab aes;
    // The reference cast throws if the view holds another component. The room must fill the tab
    // from its origin, or the button and box bounds below would not share coordinates.
    auto& room = dynamic_cast<RoomPanel&> (*aes.tab.getOutputView().component);
    EXPECT_EQ (room.getBounds(), aes.tab.getLocalBounds());

    for (int position = 0; position < 16; ++position)
    {
        juce::Rectangle<int> b;
        RoomPanel::Cell cell;
        ASSERT_TRUE (room.getButtonBounds (position, b, cell));

        // Centres the 25 px box on the button without its lowest 12 px: a button 60 high gives 48
        // / 2 - 12 = 12 px below its top. The jmax keeps a button lower than 12 px from giving a
        // negative half.
        const auto besideY = b.getY() + juce::jmax (0, b.getHeight() - 12) / 2 - 12;
        // Boxes go to the right of columns 0 and 1, centred below column 2, and to the left of the
        // columns after it.
        const auto expected = cell.column <= 1   ? juce::Rectangle<int> (b.getRight(), besideY, 80, 25)
                              : cell.column == 2 ? juce::Rectangle<int> (b.getCentreX() - 40, b.getBottom() + 3, 80, 25)
                                                 : juce::Rectangle<int> (b.getX() - 80, besideY, 80, 25);

        EXPECT_EQ (aes.tab.getRoutingBox (position).getBounds(), expected) << "position " << position;
        EXPECT_TRUE (aes.tab.getRoutingBox (position).isVisible());
    }

    for (int position : { 16, 17 })
        EXPECT_FALSE (aes.tab.getRoutingBox (position).isVisible()) << "headphone " << position;
}
