/*
 * Parses the captured XML into a tree, finds the device and its state inside it and fills a new
 * value model service from the device's descriptions. A file that is missing, unparsable or
 * without the expected nodes ends in one failure path that logs, asserts and throws.
 */
#include "tests/support/control_app/FixtureDeviceTree.h"

#include "tests/support/control_app/FixtureTreeXml.h"

#include <stdexcept>

namespace tavra::test
{
    namespace
    {
        [[noreturn]] void fail (const juce::String& why)
        {
            const auto message = "Fixture device tree " + juce::String (TAVRA_FIXTURE_DEVICE_TREE_FILE) + ": " + why
                               + " (scripts/update-fixture-device-tree.sh writes it)";
            // Logged before the assertion, which can halt a debug build before the exception is
            // thrown.
            juce::Logger::writeToLog (message);
            jassertfalse;
            throw std::runtime_error (message.toStdString());
        }
    }

    FixtureDevice loadFixtureDevice()
    {
        const juce::File file (TAVRA_FIXTURE_DEVICE_TREE_FILE);

        if (! file.existsAsFile())
            fail ("missing");

        FixtureDevice fixture;
        fixture.node = FixtureTreeXml::read (file.loadFileAsString());

        if (! fixture.node.isValid())
            fail ("not readable as XML");

        // These trees refer to nodes inside fixture.node, so a change through one shows in the
        // others. Looking up a child of an invalid tree gives another invalid tree, so testing the
        // state below also catches a missing Devices or Device.
        fixture.device = fixture.node.getChildWithName ("Devices").getChildWithName ("Device");
        fixture.state = fixture.device.getChildWithName ("State");

        if (! fixture.node.hasType ("Node") || ! fixture.state.isValid())
            fail ("holds no Node > Devices > Device > State");

        // As the control program does when it binds a device: a fresh service over the device's descriptions.
        fixture.service = std::make_shared<shared::ValueModelService>();
        fixture.service->clear();

        for (const auto& vm : fixture.device.getChildWithName ("VMs"))
            fixture.service->addValueModel (vm);

        return fixture;
    }
}
