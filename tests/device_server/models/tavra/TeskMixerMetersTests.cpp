// The mixer's meter banks against the simulated TAVRA.

#include "device_server/models/tavra/TeskMixerMeters.h"
#include "tests/support/models/TavraModelFixture.h"

#include <gtest/gtest.h>

namespace
{
    using TeskMixerMetersTest = tavra::test::TavraModelFixture;

    // The argument must hold an array: getArray() returns null for any other var, and the loop
    // dereferences it.
    juce::String text (const juce::var& levels)
    {
        juce::StringArray values;

        for (const auto& v : *levels.getArray())
            values.add (v.toString());

        return values.joinIntoString (" ");
    }
}

// The names come from static functions, so a plain TEST does without the simulator. The indices
// checked are the edges of the groups: 6 DAW, 2 MIC and 16 OPT make 24.
TEST (TeskMixerMeters, NamesTheInputMetersInTheDevicesOrderAndTheOutputsByMix)
{
    const auto inputs = TeskMixerMeters::getInputMeterNames();
    ASSERT_EQ (inputs.size(), 24);
    EXPECT_EQ (inputs[0], "DAW 1");
    EXPECT_EQ (inputs[5], "DAW 6");
    EXPECT_EQ (inputs[6], "MIC 1");
    EXPECT_EQ (inputs[7], "MIC 2");
    EXPECT_EQ (inputs[8], "OPT 1");
    EXPECT_EQ (inputs[23], "OPT 16");
    EXPECT_EQ (TeskMixerMeters::getOutputMeterNames().joinIntoString (","),
               "MAIN MIX L,MAIN MIX R,CUE A L,CUE A R,CUE B L,CUE B R");
}

TEST_F (TeskMixerMetersTest, ReadsBothBanksAndKeepsTheLastLevelsWhenAReadFails)
{
    TeskMixerMeters meters (audio->findUnit (71));

    EXPECT_EQ (text (meters.outputs.read()), "500 1000 1500 2000 2500 3000");
    const auto inputs = meters.inputs.read();
    ASSERT_EQ (inputs.size(), 24);
    EXPECT_EQ (inputs[0], juce::var (100));
    EXPECT_EQ (inputs[23], juce::var (2400));
    // Each meter takes two bytes: 6 * 2 = 12 for the outputs, 24 * 2 = 48 for the inputs. The
    // space ending the filter keeps length=12 from matching a longer number.
    EXPECT_EQ (requests ("GET MEM entity=71 selector=0 channel=1 length=12 ").size(), 1);
    EXPECT_EQ (requests ("GET MEM entity=71 selector=0 channel=0 length=48 ").size(), 1);

    // Three little-endian 16-bit values replace the first three meters. ffff must read as 65535,
    // not -1, and the other three keep their levels.
    device ("set-mem 71 1 ffff00000100");
    EXPECT_EQ (text (meters.outputs.read()), "65535 0 1 2000 2500 3000");

    device ("fail request direction=get entity=71 count=1");
    EXPECT_EQ (text (meters.outputs.read()), "65535 0 1 2000 2500 3000");
}

TEST_F (TeskMixerMetersTest, WithoutAUnitReportsZerosAndSendsNothing)
{
    // A null unit still yields full-sized banks, so callers can index them as usual.
    TeskMixerMeters meters (nullptr);
    clearRequests();

    EXPECT_EQ (text (meters.outputs.read()), "0 0 0 0 0 0");
    EXPECT_EQ (meters.inputs.read().size(), 24);
    EXPECT_TRUE (requests().isEmpty());
}
