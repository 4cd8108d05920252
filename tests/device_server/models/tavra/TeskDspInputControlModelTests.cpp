// The DSP input's level, mono and polarity against the simulated TAVRA, through the driver binding.

#include "device_server/models/tavra/TeskDspInputControlModel.h"
#include "shared/model/tree/TreeQuery.h"
#include "tests/support/models/TavraModelFixture.h"

#include <cmath>
#include <limits>

using shared::tree::findChildParameter;
using tavra::test::LogCapture;

namespace
{
    // SetUp supplies the RoomCorrection node that the model builds under. A test that checks the
    // initial read prepares the simulated device first and then calls build(), because the
    // constructor does the reading.
    struct DspInput : public tavra::test::TavraModelFixture
    {
        void SetUp() override
        {
            TavraModelFixture::SetUp();

            // A skip or fatal failure in the base SetUp returns from that function alone, so it
            // has to be checked again here before state is used.
            if (IsSkipped() || HasFatalFailure())
                return;

            roomCorrection = juce::ValueTree ("RoomCorrection");
            state.appendChild (roomCorrection, nullptr);
        }

        // A null argument selects unit 14, so a model without a unit can't be made here; the last
        // test constructs one directly. Requests sent during construction are dropped, which
        // leaves the later checks with what the test itself causes.
        void build (UacLib::UacAudioUnitBase* u = nullptr)
        {
            model = std::make_unique<TeskDspInputControlModel> (u != nullptr ? u : unit (14), roomCorrection, service, synchroniser.get());
            clearRequests();
        }

        juce::ValueTree param (const char* name) { return findChildParameter (roomCorrection.getChildWithName ("MasterInput"), name); }

        // The model was given a raw synchroniser pointer, so it goes while the fixture still owns
        // the synchroniser.
        void TearDown() override { model.reset(); }

        juce::ValueTree roomCorrection;
        std::unique_ptr<TeskDspInputControlModel> model;
    };
}

TEST_F (DspInput, BuildsMasterInputUnderRoomCorrectionAndReadsTheDeviceBack)
{
    // Both values are set before build(), so they reach the tree through the constructor's read,
    // without a poll.
    device ("set 14 9 0 01000000");
    device ("set 14 2 0 00f6ffff");    // -10 dB
    build();

    const auto masterInput = roomCorrection.getChildWithName ("MasterInput");
    ASSERT_TRUE (masterInput.isValid());
    ASSERT_EQ (masterInput.getNumChildren(), 3);
    EXPECT_EQ (masterInput.getChild (0)["name"].toString(), "Vol");
    EXPECT_EQ (masterInput.getChild (1)["name"].toString(), "mono");
    EXPECT_EQ (masterInput.getChild (2)["name"].toString(), "plrty");

    EXPECT_DOUBLE_EQ ((double) param ("Vol")["value"], -10.0);
    EXPECT_EQ ((int) param ("mono")["value"], 1);
    EXPECT_EQ ((int) param ("plrty")["value"], 0);
    EXPECT_EQ (param ("mono")["key"], juce::var (0));

    // The volume model: -127 to 0 dB, default -127.
    const auto volume = service.getValueModel ((int) param ("Vol")["key"]);
    ASSERT_NE (volume, nullptr);
    EXPECT_EQ ((double) volume->getDefaultValue(), -127.0);
    EXPECT_EQ ((double) volume->getRange().getStart(), -127.0);
}

TEST_F (DspInput, SendsEachClientChangeWithItsEncoding)
{
    build();

    struct Case { const char* name; juce::var value; const char* sent; };
    // Levels travel as little-endian two's complement in 1/256 dB: -30 * 256 = -7680 = 0xffffe200,
    // sent as 00e2ffff. Polarity goes to 1 before 0 so that both cases are real changes.
    const Case cases[] {
        { "Vol",   -30.0,  "SET CUR entity=14 selector=2 channel=0 length=4 data=00e2ffff" },
        { "Vol",   -12.4,  "SET CUR entity=14 selector=2 channel=0 length=4 data=9af3ffff" },   // -3174.4
        { "Vol",   -3.04,  "SET CUR entity=14 selector=2 channel=0 length=4 data=00fdffff" },   // on the model's 0.1 dB steps
        { "Vol",   -300.0, "SET CUR entity=14 selector=2 channel=0 length=4 data=0081ffff" },   // held to -127 dB
        { "mono",  1,      "SET CUR entity=14 selector=9 channel=0 length=4 data=01000000" },
        { "plrty", 1,      "SET CUR entity=14 selector=13 channel=0 length=4 data=01000000" },
        { "plrty", 0,      "SET CUR entity=14 selector=13 channel=0 length=4 data=00000000" },
    };

    for (const auto& c : cases)
    {
        // With the request log emptied for each case, the comparison below also fails on a second
        // write.
        clearRequests();
        clientSets (param (c.name), c.value);
        EXPECT_EQ (writes(), c.sent) << c.name << " " << c.value.toString();
    }

    // The simulator must hold the last case of each control: polarity back at 0, level at -127 *
    // 256 = -32512 = 0xffff8100.
    EXPECT_EQ (control (14, 13, 0), "00000000");
    EXPECT_EQ (control (14, 2, 0), "0081ffff");
}

TEST_F (DspInput, FollowsTheDeviceWithoutWritingItBack)
{
    build();
    LogCapture log;

    device ("set 14 13 0 01000000");
    device ("set 14 2 0 80f3ffff");    // -12.5 dB
    pollChanges();

    EXPECT_EQ ((int) param ("plrty")["value"], 1);
    EXPECT_DOUBLE_EQ ((double) param ("Vol")["value"], -12.5);
    EXPECT_EQ (writes(), "");
    // Polarity is read back with a one-byte request, although four bytes were set above.
    EXPECT_TRUE (requests ("GET").contains ("GET CUR entity=14 selector=13 channel=0 length=1 data=01"));
}

TEST_F (DspInput, AFailedReadOrANonFiniteValueChangesNothing)
{
    build();
    // -6 differs from the -127 default and from the -10 dB set below, so a wrongly applied value
    // would show.
    clientSets (param ("Vol"), -6.0);
    clearRequests();

    failNext ("direction=get entity=14 selector=2");
    device ("set 14 2 0 00f6ffff");
    pollChanges();
    EXPECT_DOUBLE_EQ ((double) param ("Vol")["value"], -6.0);

    // A finite -300 is clamped to the range, but these values are turned down whole and the
    // earlier level stays.
    for (const auto bad : { std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity() })
    {
        clientSets (param ("Vol"), bad);
        EXPECT_DOUBLE_EQ ((double) param ("Vol")["value"], -6.0);
    }

    EXPECT_EQ (writes(), "");
}

TEST_F (DspInput, WithoutItsParentInTheTreeOrItsUnitNothingReachesTheDevice)
{
    juce::ValueTree none;
    // Constructed directly, since build() would replace the null unit with unit 14. The invalid
    // parent leaves MasterInput as the root of its own tree.
    TeskDspInputControlModel detached (nullptr, none, service, synchroniser.get());
    clearRequests();

    clientSets (findChildParameter (detached.getMasterInputNode(), "mono"), 1);
    EXPECT_FALSE (detached.getMasterInputNode().getParent().isValid());
    EXPECT_TRUE (requests().isEmpty());
}
