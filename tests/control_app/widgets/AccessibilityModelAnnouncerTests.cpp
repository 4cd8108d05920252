/*
 * Checks the words the announcer speaks: the full list on binding, single lines for later changes,
 * and the number format and units of slider values. Most tests use the shared fixture, whose sink
 * appends to heard, and compare the whole list so that extra or reordered lines fail too. The last
 * test covers the parameter lookup that the other tests use to reach model nodes.
 */
#include "tests/control_app/widgets/AccessibilityModelAnnouncerTestSupport.h"

using namespace tavra::test;
namespace ids = shared::treeIds;

TEST_F (AnnouncerTest, BindingSaysTheDeviceThenEachWatchedValueInOrder)
{
    // Calls bindDevice directly, because the fixture's bind clears the very lines this test
    // compares.
    announcer.bindDevice (fixture.device, fixture.service);

    EXPECT_EQ (heard, (juce::StringArray {
        "TAVRA has been connected",
        "0dB, Volume, slider",
        "Off, Mute, button",
        "Off, Dim, button",
        "Off, Mono, button",
        "Off, Polarity, button",
        "0dB, Mic 1 Gain, slider",
        "Off, Mic 1 Phantom, button",
        "Off, Mic 1 Instrument, button",
        "0dB, Mic 2 Gain, slider",
        "Off, Mic 2 Phantom, button",
        "Off, Mic 2 Instrument, button",
        "STUDIO A, selected" }));
}

TEST_F (AnnouncerTest, ADeviceWithoutANameIsAnUnknownDevice)
{
    fixture.device.removeProperty (ids::name, nullptr);
    announcer.bindDevice (fixture.device, fixture.service);

    ASSERT_FALSE (heard.isEmpty());
    EXPECT_EQ (heard[0], "UNKNOWN-DEVICE has been connected");
}

// A binding without state has no effect: the device name is not said, and a change on the earlier
// device is still heard.
TEST_F (AnnouncerTest, ADeviceWithoutStateSaysNothingAndKeepsTheHandlersOfTheLastBinding)
{
    bind (fixture);
    auto bare = loadFixtureDevice();
    bare.device.removeChild (bare.state, nullptr);

    announcer.bindDevice (bare.device, bare.service);
    EXPECT_TRUE (heard.isEmpty());

    setValue (masterOutput(), "Mute", true);
    EXPECT_EQ (heard, (juce::StringArray { "On, Mute, button" }));
}

TEST_F (AnnouncerTest, ChangesByAnyoneAreSaidWithTheirLabels)
{
    bind (fixture);

    setValue (masterOutput(), "Vol", -20.0);
    setValue (masterOutput(), "Dim", true);
    // Polarity sits under the room correction's master input, unlike volume, mute and dim, which
    // belong to the master output.
    setValue (roomCorrectionOf (fixture).getChildWithName (ids::MasterInput), "plrty", true);
    setValue (input (1), "48V", true);
    setValue (input (0), "G", 12.5);

    EXPECT_EQ (heard, (juce::StringArray { "-20dB, Volume, slider", "On, Dim, button", "On, Polarity, button",
                                           "On, Mic 2 Phantom, button", "12.5dB, Mic 1 Gain, slider" }));
}

TEST_F (AnnouncerTest, ANewCurrentProfileIsSaidByNameAndASlotWithoutProfileIsNot)
{
    bind (fixture);
    const auto profiles = fixture.state.getChildWithName (ids::Profiles);

    setValue (profiles, "CurProfile", 2);
    // No profile has index 99, so nothing is said, yet the handler goes on working and the next
    // change to 1 is heard.
    setValue (profiles, "CurProfile", 99);
    setValue (profiles, "CurProfile", 1);

    EXPECT_EQ (heard, (juce::StringArray { "ATMOS 7.1.4, selected", "MIX ROOM, selected" }));
}

// Trailing zeros are dropped, and digits past the sixth are rounded: 12.345678 becomes 12.3457.
// The seven digits of 1234567 do not fit, so it turns into 1.23457e+06.
TEST (AccessibilityModelAnnouncerSliderHandler, WritesNumbersWithAtMostSixSignificantDigits)
{
    struct Case { double value; const char* text; };

    for (const auto c : { Case { -20.0, "-20" }, Case { 0.5, "0.5" }, Case { 12.345678, "12.3457" }, Case { 0.0, "0" },
                          Case { -128.0, "-128" }, Case { 1234567.0, "1.23457e+06" } })
        EXPECT_EQ (AccessibilityModelAnnouncer::SliderHandler::formatNumber (c.value), juce::String (c.text)) << c.value;
}

TEST_F (AnnouncerTest, ASliderWithoutKeyStaysSilentAndOneWithAnUnknownModelLeavesTheUnitOut)
{
    // The key links a parameter to its value model. One tree has none, the other has a key that
    // the fixture's service does not know.
    juce::ValueTree keyless { ids::param, { { ids::name, "Vol" }, { ids::value, 1.0 } } };
    juce::ValueTree unknown { ids::param, { { ids::name, "Vol" }, { ids::value, 1.0 }, { ids::key, 424242 } } };

    // A handler says its value as soon as it is built, so the unitless one accounts for "1,
    // Volume, slider" before the property changes to 2.
    AccessibilityModelAnnouncer::SliderHandler silent ("Volume", keyless, fixture.service);
    AccessibilityModelAnnouncer::SliderHandler unitless ("Volume", unknown, fixture.service);
    keyless.setProperty (ids::value, 2.0, nullptr);
    unknown.setProperty (ids::value, 2.0, nullptr);

    EXPECT_EQ (heard, (juce::StringArray { "1, Volume, slider", "2, Volume, slider" }));
}

TEST (FindParameterNode, TakesTheLastParameterOfTheNameDepthFirst)
{
    const auto fixture = loadFixtureDevice();
    const auto outputs = outputsOf (fixture);

    // Every output has "Mute": the last output's is the one found.
    const auto found = findParameterNode (outputs, "Mute");
    // Comparing parents tells which of the equally named nodes was found. A later match replaces
    // an earlier one, so callers who want a particular output must search from that output's node.
    EXPECT_EQ (found.getParent(), outputs.getChild (outputs.getNumChildren() - 1));

    EXPECT_FALSE (findParameterNode (outputs, "NoSuchParameter").isValid());
    EXPECT_FALSE (findParameterNode ({}, "Mute").isValid());
}
