/*
 * Checks how raw configuration bytes become the entities of a UsbAudioDevice. It starts with the
 * bounds of a single descriptor and the walk from one to the next, goes on to the entity lists,
 * the lookups by id or code and the channel counts that follow source ids, and ends with
 * descriptors of simulated devices. One rule runs through the tests: a field outside its
 * descriptor reads as 0, and an entity that does not exist comes back as nullptr, so damaged input
 * yields fewer entities and no failure.
 */
#include "device_server/usb/uac/UsbAudioDevice.h"
#include "tests/device_server/usb/UacDescriptorBuilder.h"

#include <gtest/gtest.h>

using namespace UacLib;
using tavra::test::UacDescriptorBuilder;

namespace
{
    // The size has to come from the vector, because the builder leaves the total length in its
    // configuration header at 0.
    UsbConfigurationDescriptor configurationOf (const UacDescriptorBuilder& builder)
    {
        return { builder.get().data(), builder.size(), nullptr };
    }

    std::unique_ptr<UsbAudioDevice> parse (const UacDescriptorBuilder& builder)
    {
        return std::make_unique<UsbAudioDevice> (configurationOf (builder));
    }

    std::unique_ptr<UsbAudioDevice> parseBytes (const std::vector<uint8_t>& bytes)
    {
        return std::make_unique<UsbAudioDevice> (UsbConfigurationDescriptor (bytes.data(), bytes.size(), nullptr));
    }
}

//==============================================================================
TEST (UsbDescriptor, TakesItsTypeOnlyWhenTheCopyHoldsWhatItsLengthByteSays)
{
    const uint8_t whole[] { 4, 0x24, 1, 7 };
    // The length byte says 4, so four bytes give the type 0x24; with fewer the type is 0, as if
    // there were no descriptor.
    EXPECT_EQ (UsbDescriptor (whole, 4, nullptr).getDescriptorType(), 0x24);
    EXPECT_EQ (UsbDescriptor (whole, 3, nullptr).getDescriptorType(), 0);   // shorter than its length byte
    EXPECT_EQ (UsbDescriptor (whole, 1, nullptr).getDescriptorType(), 0);
    EXPECT_EQ (UsbDescriptor (nullptr, 0, nullptr).getDescriptorType(), 0);
}

TEST (UsbDescriptor, ReadsZeroForEveryFieldOutsideItsBytes)
{
    const uint8_t bytes[] { 3, 0x24, 0x11 };
    UsbDescriptor descriptor (bytes, 3, nullptr);
    // Words are read lowest byte first: 0x24 at index 1 and 0x11 at index 2 make 0x1124. A word
    // with one byte outside is 0 as a whole, not 0x0011.
    EXPECT_EQ (descriptor.getByte (2), 0x11);
    EXPECT_EQ (descriptor.getByte (3), 0);
    EXPECT_EQ (descriptor.getWord (2), 0);   // one byte of the word lies outside
    EXPECT_EQ (descriptor.getWord (1), 0x1124);
}

TEST (UsbConfigurationDescriptor, CountsSubDescriptorsFromTheFirstAfterItself)
{
    UacDescriptorBuilder builder;
    // These become positions 0, 1 and 2; the configuration header has none. Byte 3 of the clock
    // source is its id, after length, type and subtype.
    builder.interface (0).header (9).clockSource (40, 1);
    UsbConfigurationDescriptor configuration (builder.get().data(), builder.size(), nullptr);

    ASSERT_NE (configuration.getDescriptor (0), nullptr);
    EXPECT_EQ (configuration.getDescriptor (0)->getDescriptorType(), 4);
    EXPECT_EQ (configuration.getDescriptor (2)->getByte (3), 40);
    EXPECT_EQ (configuration.getDescriptor (3), nullptr);
    EXPECT_EQ (configuration.getDescriptor (-1), nullptr);
}

TEST (UsbConfigurationDescriptor, EndsTheWalkAtAZeroLengthByteOrADescriptorRunningPastTheBuffer)
{
    UacDescriptorBuilder zero;
    // A length of 0 would keep the walk on the same spot, so it ends there and the intact
    // interface behind it is not reached.
    zero.interface (0).raw ({ 0, 0x24, 1 }).interface (1);
    UsbConfigurationDescriptor zeroLength (zero.get().data(), zero.size(), nullptr);
    EXPECT_NE (zeroLength.getDescriptor (0), nullptr);
    EXPECT_EQ (zeroLength.getDescriptor (1), nullptr);
    EXPECT_EQ (zeroLength.getDescriptor (2), nullptr);

    UacDescriptorBuilder overlong;
    // The length byte claims 200 bytes but 4 remain, so this descriptor is not returned even in
    // part.
    overlong.interface (0).raw ({ 200, 0x24, 1, 0 });
    UsbConfigurationDescriptor pastTheEnd (overlong.get().data(), overlong.size(), nullptr);
    EXPECT_NE (pastTheEnd.getDescriptor (0), nullptr);
    EXPECT_EQ (pastTheEnd.getDescriptor (1), nullptr);
}

//==============================================================================
TEST (UsbAudioDevice, ParsesEveryEntityKindOfTheHeaderBlockInDescriptorOrder)
{
    UacDescriptorBuilder builder;
    // Terminals 1 and 2 feed mixer 10, which feeds feature unit 12 and extension unit 71; unit 12
    // feeds terminal 20. The channel counts below follow these source ids.
    builder.interface (0)
           .header (0)
           .clockSource (40, 1).clockSource (41, 0).clockSelector (42, { 40, 41 })
           .inputTerminal (1, 8, 42).inputTerminal (2, 2, 42)
           .mixerUnit (10, { 1, 2 }, 4)
           .featureUnit (12, 10)
           .extensionUnit (60, 0, { 1 }, 2).extensionUnit (71, 0x0b, { 10 }, 6)
           .outputTerminal (20, 12, 42)
           .closeHeader();
    auto device = parse (builder);

    ASSERT_NE (device->getHeader(), nullptr);
    EXPECT_EQ (device->getNumClockSources(), 2);
    EXPECT_EQ (device->getNumClockSelectors(), 1);
    EXPECT_EQ (device->getNumInputTerminals(), 2);
    EXPECT_EQ (device->getNumOutputTerminals(), 1);
    EXPECT_EQ (device->getNumMixerUnits(), 1);
    EXPECT_EQ (device->getNumFeatureUnits(), 1);
    EXPECT_EQ (device->getNumExtensionUnits(), 2);

    EXPECT_EQ (device->findUnit (1)->getNumChannels(), 8);
    EXPECT_EQ (device->findUnit (20)->getNumChannels(), 0);
    EXPECT_EQ (device->getOutputTerminal (0)->getClockSourceId(), 42);
    EXPECT_EQ (device->getInputTerminal (0)->getClockSourceId(), 42);
    EXPECT_EQ (device->getMixerUnit (0)->getNumChannels(), 4);
    // 8 channels of terminal 1 plus 2 of terminal 2.
    EXPECT_EQ (device->getMixerUnit (0)->getNumInputChannels(), 10);
    EXPECT_EQ (device->findUnit (12)->getNumChannels(), 4);            // the mixer's
    EXPECT_EQ (device->findExtensionUnit (0x0b, 71)->getNumChannels(), 6);
    // The only source is mixer 10, whose 4 output channels are the input here.
    EXPECT_EQ (device->findExtensionUnit (0x0b, 71)->getNumInputChannels(), 4);
    // Unit 60 exists but has code 0; code and id both have to match.
    EXPECT_EQ (device->findExtensionUnit (0x0b, 60), nullptr);
    EXPECT_EQ (device->getClockSelector (0)->getSourceId (1), 41);
    EXPECT_EQ (device->getClockSelector (0)->getSourceId (2), 0);
    EXPECT_EQ (device->findUnit (40), nullptr);                        // clock entities are not units
    EXPECT_EQ (device->findClockSource (41), device->getClockSource (1));
}

TEST (UsbAudioDevice, ParsesOnlyTheFirstHeaderBlock)
{
    UacDescriptorBuilder builder;
    builder.interface (0).header (0).inputTerminal (1, 2).closeHeader()
           .interface (1).header (0).inputTerminal (2, 2).closeHeader();
    auto device = parse (builder);

    EXPECT_NE (device->findUnit (1), nullptr);
    EXPECT_EQ (device->findUnit (2), nullptr);
}

TEST (UsbAudioDevice, StopsAtTheHeadersTotalLength)
{
    UacDescriptorBuilder builder;
    // The header takes 9 bytes and a terminal 17, so the second terminal begins at offset 26,
    // beyond the total of 25, and is not parsed. closeHeader is left out because it would
    // overwrite this total.
    builder.header (9 + 16).inputTerminal (1, 2).inputTerminal (2, 2);
    auto device = parse (builder);

    EXPECT_EQ (device->getNumInputTerminals(), 1);
}

TEST (UsbAudioDevice, SkipsClassDescriptorsBeforeTheHeaderAndSubtypesWithoutAClass)
{
    UacDescriptorBuilder builder;
    builder.inputTerminal (9, 2)                           // before any header: skipped
           .header (0)
           .add ({ 0x24, 5, 30, 1, 1, 0, 0 })              // selector unit: no class
           .raw ({ 2, 0x24 })                              // too short to be an entity
           .inputTerminal (1, 2)
           .closeHeader();
    auto device = parse (builder);

    // Terminal 1 stands behind both skipped descriptors, so finding it shows that they do not end
    // the walk.
    EXPECT_EQ (device->getNumInputTerminals(), 1);
    EXPECT_EQ (device->findUnit (9), nullptr);
    EXPECT_NE (device->findUnit (1), nullptr);
}

TEST (UsbAudioDevice, FindsTerminalsBeforeUnitsWhenIdsClash)
{
    UacDescriptorBuilder builder;
    // The mixer comes first in the bytes, so the terminal wins by its kind and not by its
    // position.
    builder.header (0).mixerUnit (5, {}, 3).inputTerminal (5, 7).closeHeader();
    auto device = parse (builder);

    EXPECT_EQ (device->findUnit (5), device->getInputTerminal (0));
}

TEST (UsbAudioDevice, ListsExtensionUnitsOfOneCodeInDescriptorOrder)
{
    UacDescriptorBuilder builder;
    // The ids fall from 67 to 66 with another code in between, so the result can be neither sorted
    // by id nor cut at the first mismatch.
    builder.header (0).extensionUnit (67, 4, {}, 1).extensionUnit (60, 0, {}, 1).extensionUnit (66, 4, {}, 1).closeHeader();
    auto device = parse (builder);

    auto units = device->findExtensionUnitsByCode (4);
    ASSERT_EQ (units.size(), 2u);
    EXPECT_EQ (units[0]->getId(), 67);
    EXPECT_EQ (units[1]->getId(), 66);
    EXPECT_TRUE (device->findExtensionUnitsByCode (9).empty());
}

TEST (UsbAudioDevice, GivesNoEntityForAPositionOutsideItsList)
{
    UacDescriptorBuilder builder;
    builder.header (0);

    // Ids 40 to 44 fill positions 0 to 4, which makes 5 the first position outside.
    for (uint8_t id = 40; id < 45; ++id)
        builder.clockSource (id, 1);

    auto device = parse (builder.closeHeader());
    EXPECT_NE (device->getClockSource (4), nullptr);
    EXPECT_EQ (device->getClockSource (5), nullptr);
    EXPECT_EQ (device->getClockSource (-1), nullptr);
    EXPECT_EQ (device->getClockSelector (0), nullptr);
    EXPECT_EQ (device->getMixerUnit (0), nullptr);
}

TEST (UsbAudioDevice, CountsNoChannelsForAFeatureUnitWithoutAnAudioSource)
{
    UacDescriptorBuilder builder;
    // A feature unit takes the channel count of its source, so the search has to end with 0 at a
    // missing unit, a clock entity or a loop. Unit 18 is listed before its source 19, yet still
    // resolves: 18 leads to 19, then to terminal 1 with 6 channels.
    builder.header (0).clockSource (40, 1)
           .featureUnit (12, 40)          // a clock entity
           .featureUnit (13, 99)          // nobody
           .featureUnit (14, 14)          // itself
           .featureUnit (15, 16).featureUnit (16, 17).featureUnit (17, 15)   // a cycle of three
           .inputTerminal (1, 6).featureUnit (18, 19).featureUnit (19, 1)    // a chain that ends
           .closeHeader();
    auto device = parse (builder);

    for (int id : { 12, 13, 14, 15, 16, 17 })
        EXPECT_EQ (device->findUnit (id)->getNumChannels(), 0) << "feature unit " << id;

    EXPECT_EQ (device->findUnit (18)->getNumChannels(), 6);
}

TEST (UsbAudioDevice, SumsInputChannelsThroughAFeatureUnitCycleWithoutHanging)
{
    UacDescriptorBuilder builder;
    // Source 12 runs in a circle with 13 and source 99 does not exist; each adds 0 to the sum.
    builder.header (0).featureUnit (12, 13).featureUnit (13, 12).mixerUnit (10, { 12, 99 }, 2).closeHeader();
    auto device = parse (builder);

    EXPECT_EQ (device->getMixerUnit (0)->getNumInputChannels(), 0);
}

TEST (UsbAudioDevice, ReadsZeroForFieldsAShortDescriptorLacks)
{
    UacDescriptorBuilder builder;
    builder.header (0)
           .add ({ 0x24, 9, 60, 3 })        // extension unit without a whole code
           .add ({ 0x24, 2, 1, 1, 1 })      // input terminal without bNrChannels
           .add ({ 0x24, 10, 40 })          // clock source without bmAttributes
           .add ({ 0x24, 11, 42, 5, 40 })   // clock selector claiming five pins, holding one
           .inputTerminal (2, 3)
           .add ({ 0x24, 4, 10, 200, 2 })   // mixer claiming 200 pins
           .closeHeader();
    auto device = parse (builder);

    // The code is a word at offset 4, of which only the low byte 3 exists, so it reads as 0 and
    // not as 3.
    EXPECT_EQ (device->getExtensionUnit (0)->getExtensionCode(), 0);
    EXPECT_EQ (device->getExtensionUnit (0)->getNumChannels(), 0);
    EXPECT_EQ (device->findUnit (1)->getNumChannels(), 0);
    // Missing attributes read as 0, which is the value for EXTERNAL.
    EXPECT_EQ (device->getClockSource (0)->getClockTypeName(), "EXTERNAL");
    EXPECT_EQ (device->getClockSelector (0)->getSourceId (0), 40);
    EXPECT_EQ (device->getClockSelector (0)->getSourceId (3), 0);
    // The count would follow 200 pins, at offset 205, far outside the 6 bytes present.
    EXPECT_EQ (device->getMixerUnit (0)->getNumChannels(), 0);
    // Pin 0 is terminal 2 with 3 channels; the other 199 read as id 0, which no unit has here.
    EXPECT_EQ (device->getMixerUnit (0)->getNumInputChannels(), 3);   // only pin 0 lies inside
}

TEST (UsbAudioDevice, NamesClockTypesByTheLowTwoAttributeBits)
{
    UacDescriptorBuilder builder;
    // 7 is 111 in binary: the low two bits give 3, and the third bit must not change the name.
    builder.header (0).clockSource (40, 0).clockSource (41, 1).clockSource (42, 2).clockSource (43, 7).closeHeader();
    auto device = parse (builder);

    EXPECT_EQ (device->getClockSource (0)->getClockTypeName(), "EXTERNAL");
    EXPECT_EQ (device->getClockSource (1)->getClockTypeName(), "INTERNAL_FIXED");
    EXPECT_EQ (device->getClockSource (2)->getClockTypeName(), "INTERNAL_VARIABLE");
    EXPECT_EQ (device->getClockSource (3)->getClockTypeName(), "INTERNAL_PROGRAMMABLE");
}

TEST (UsbAudioDevice, StaysEmptyForBrokenConfigurations)
{
    // Where an entity follows the header it is an input terminal, subtype 2, so a walk that went
    // too far would raise the count checked below.
    const std::vector<std::vector<uint8_t>> cases {
        {},                                            // nothing at all
        { 9 },                                         // a configuration header cut short
        { 9, 2, 0, 0, 1, 1, 0, 0x80, 50 },             // no sub-descriptors
        { 9, 2, 0, 0, 1, 1, 0, 0x80, 50, 0, 0x24, 1 }, // a zero length byte
        { 9, 2, 0, 0, 1, 1, 0, 0x80, 50, 9, 0x24, 1, 0, 2, 8, 9, 0, 0 },       // header with wTotalLength 9, nothing after
        { 9, 2, 0, 0, 1, 1, 0, 0x80, 50, 9, 0x24, 1, 0, 2, 8, 0, 0, 0, 16, 0x24, 2, 1 },  // wTotalLength 0
        { 9, 2, 0, 0, 1, 1, 0, 0x80, 50, 9, 0x24, 1, 0, 2, 8, 255, 255, 0, 255, 0x24, 2, 1 }, // runs past the end
        { 255, 2, 0, 0, 1, 1, 0, 0x80, 50, 9, 0x24, 1, 0, 2, 8, 9, 0, 0 },     // configuration length past the end
    };

    for (size_t i = 0; i < cases.size(); ++i)
    {
        auto device = parseBytes (cases[i]);
        EXPECT_EQ (device->getNumInputTerminals() + device->getNumExtensionUnits(), 0) << "case " << i;
    }
}

//==============================================================================
#include "tests/support/usb/SimulatedDeviceFiles.h"

TEST (UsbAudioDevice, FindsTheSimulatedTavrasUnitsByIdAndByExtensionCode)
{
    const auto bytes = tavra::test::readConfigurationDescriptor ("tavra.json");
    // Stops here when no bytes were read; otherwise the lookups below would fail for that one
    // reason.
    ASSERT_FALSE (bytes.empty());
    auto device = parseBytes (bytes);

    for (int id : { 12, 14, 15, 51, 54, 58, 63, 70, 71 })
        EXPECT_NE (device->findUnit (id), nullptr) << "unit " << id;

    // Pairs of code and the id of the first unit with that code in descriptor order; more units
    // may share a code.
    const std::pair<int, int> codes[] { { 0, 60 }, { 3, 65 }, { 4, 67 }, { 6, 66 } };

    for (auto [code, id] : codes)
    {
        auto units = device->findExtensionUnitsByCode (code);
        ASSERT_FALSE (units.empty()) << "code " << code;
        EXPECT_EQ (units.front()->getId(), id);
        EXPECT_EQ (device->findExtensionUnit (code, id), units.front());
    }

    auto* mixer = device->findExtensionUnit (0x0112, 71);
    ASSERT_NE (mixer, nullptr);
    EXPECT_EQ (mixer->getNumInputChannels(), 24);   // the "Mixer Inputs" meters
    EXPECT_EQ (mixer->getNumChannels(), 6);         // the "Mixer Outputs" meters
    EXPECT_EQ (device->findUnit (12)->getNumChannels(), 6);

    EXPECT_EQ (device->getNumClockSources(), 5);
    ASSERT_EQ (device->getNumClockSelectors(), 1);
    // The selector lists its pins in the same order as the clock source descriptors, so one index
    // serves both.
    for (int pin = 0; pin < 5; ++pin)
        EXPECT_EQ (device->getClockSelector (0)->getSourceId (pin), device->getClockSource (pin)->getId());
}

TEST (UsbAudioDevice, FindsTheSimulatedLumosUnits)
{
    auto device = parseBytes (tavra::test::readConfigurationDescriptor ("lumo.json"));

    EXPECT_NE (device->findExtensionUnit (0, 62), nullptr);
    EXPECT_EQ (device->findUnit (58)->getNumChannels(), 4);
    EXPECT_EQ (device->findUnit (59)->getNumChannels(), 2);
    ASSERT_NE (device->getMixerUnit (0), nullptr);
    EXPECT_EQ (device->getMixerUnit (0)->getNumChannels(), 2);
    EXPECT_EQ (device->getMixerUnit (0)->getNumInputChannels(), 6);
}

TEST (UsbAudioDevice, SurvivesEveryMalformedSimulatedDevice)
{
    for (auto name : { "malformed-cycle.json", "malformed-truncated.json", "malformed-zero-length.json", "malformed-overlong.json" })
    {
        const auto bytes = tavra::test::readConfigurationDescriptor (name);
        ASSERT_FALSE (bytes.empty()) << name;
        auto device = parseBytes (bytes);

        // An id is one byte, so this tries every possible one. Asking a unit for its channels
        // would hang here if a cycle were followed without end.
        for (int id = 0; id < 256; ++id)
        {
            if (auto* unit = device->findUnit (id))
            {
                EXPECT_LE (unit->getNumChannels(), 255) << name;
            }
        }

        // Runs only for files that contain mixer units, and there the sum has to be 2 for each
        // mixer.
        for (int i = 0; i < device->getNumMixerUnits(); ++i)
            EXPECT_EQ (device->getMixerUnit (i)->getNumInputChannels(), 2) << name;   // the cycle counts 0
    }
}
