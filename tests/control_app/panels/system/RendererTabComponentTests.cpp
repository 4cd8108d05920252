#include "tests/control_app/panels/system/SystemTestSupport.h"

#include "control_app/panels/system/RendererTabComponent.h"
#include "shared/gui/colours/GeneralColourIds.h"
#include "shared/gui/colours/TextContrast.h"

#include <gtest/gtest.h>

using namespace tavra::test;

namespace
{
    juce::ValueTree renderersOf (const FixtureDevice& device)
    {
        return device.state.getChildWithName ("Renderers");
    }

    /** A param as the device server adds it, with a value model the service knows. */
    juce::ValueTree addParameter (FixtureDevice& device, const juce::String& name, const juce::var& value, int vmId)
    {
        juce::ValueTree param ("param");
        param.setProperty ("value", value, nullptr).setProperty ("key", vmId, nullptr).setProperty ("name", name, nullptr);
        renderersOf (device).appendChild (param, nullptr);
        return param;
    }

    void addFormat (FixtureDevice& device)
    {
        juce::ValueTree vm ("vm");
        vm.setProperty ("type", "lookup", nullptr).setProperty ("valType", "int", nullptr).setProperty ("vmId", 4, nullptr);

        for (const auto* name : { "5.1", "7.1.4" })
            vm.appendChild (juce::ValueTree ("key").setProperty ("value", vm.getNumChildren(), nullptr).setProperty ("name", name, nullptr), nullptr);

        device.service->addValueModel (vm);
        addParameter (device, "MonFrmt", 1, 4);
    }

    void addAddress (FixtureDevice& device)
    {
        juce::ValueTree vm ("vm");
        vm.setProperty ("type", "range", nullptr).setProperty ("valType", "class juce::String", nullptr).setProperty ("vmId", 77, nullptr);
        vm.appendChild (juce::ValueTree ("key").setProperty ("min", 0, nullptr).setProperty ("max", 31, nullptr).setProperty ("displayUnit", "", nullptr), nullptr);
        device.service->addValueModel (vm);
        addParameter (device, "CustTrgt", "10.0.0.7", 77);
    }

    void removeParameter (FixtureDevice& device, const juce::String& name)
    {
        auto node = renderersOf (device);
        node.removeChild (node.getChildWithProperty ("name", name), nullptr);
    }

    juce::StringArray itemsOf (const juce::ComboBox& box)
    {
        juce::StringArray items;

        for (int i = 0; i < box.getNumItems(); ++i)
            items.add (box.getItemText (i));

        return items;
    }

    struct RendererTab : ::testing::Test
    {
        FixtureDevice device = loadFixtureDevice();
        RendererTabComponent tab;

        void bind()
        {
            tab.setSize (1000, 700);
            tab.setDevice (device.state, device.service);
        }

        juce::String status()       { return tab.getStateLabel().getText(); }
        juce::uint32 statusColour() { return tab.getStateLabel().findColour (juce::Label::textColourId).getARGB(); }

        /** A status colour as the tab draws it: made legible on its background. */
        juce::uint32 drawn (juce::uint32 colour)
        {
            return shared::ui::legibleTextColour (juce::Colour (colour), tab.findColour (shared::ui::panelBackgroundColourId)).getARGB();
        }
    };
}

TEST_F (RendererTab, TheFixturesRendererShowsTypeAndTargetAndIsUnavailableInRed)
{
    EXPECT_EQ (tab.getStateLabel().getText(), "CONNECTED");
    EXPECT_EQ (statusColour(), drawn (RendererTabComponent::initialColour));

    bind();

    EXPECT_EQ (itemsOf (tab.getTypeBox()), juce::StringArray ({ "DOLBY ATMOS RENDERER", "NONE" }));
    EXPECT_EQ (tab.getTypeBox().getText(), "DOLBY ATMOS RENDERER");
    ASSERT_NE (tab.getTargetBox(), nullptr);
    EXPECT_EQ (itemsOf (*tab.getTargetBox()), juce::StringArray ({ "NONE", "MANUAL ADDRESS" }));
    EXPECT_EQ (tab.getTargetLabel()->getText(), "TARGET");
    EXPECT_EQ (tab.getAddressEditor(), nullptr);
    EXPECT_EQ (status(), "UNAVAILABLE");
    EXPECT_EQ (statusColour(), drawn (RendererTabComponent::unavailableColour));
    EXPECT_GT (juce::Colour (statusColour()).getRed(), 2 * juce::Colour (statusColour()).getGreen());
    EXPECT_EQ (tab.getName(), "Renderer Tab");
    EXPECT_EQ (tab.getTitle(), "Renderer");
    EXPECT_EQ (tab.getTypeBox().getTitle(), "Type");
    EXPECT_EQ (tab.getTargetBox()->getTitle(), "Target");
}

TEST_F (RendererTab, TheControlsWriteTheirParameters)
{
    bind();
    tab.getTargetBox()->setSelectedId (ParameterComboBox::idForValue (1), juce::sendNotificationSync);
    EXPECT_EQ ((int) shared::tree::findParameter (renderersOf (device), "Trgt")["value"], 1);

    tab.getTypeBox().setSelectedId (ParameterComboBox::idForValue (1), juce::sendNotificationSync);
    EXPECT_EQ ((int) shared::tree::findParameter (renderersOf (device), "ActRndr")["value"], 1);
}

TEST_F (RendererTab, StatusAndRowsFollowTheNodeWhileShown)
{
    bind();

    // The link comes up: the device server adds "MonFrmt".
    addFormat (device);
    EXPECT_EQ (status(), "CONNECTED");
    EXPECT_EQ (statusColour(), drawn (RendererTabComponent::connectedColour));

    addAddress (device);
    ASSERT_NE (tab.getAddressEditor(), nullptr);
    EXPECT_EQ (tab.getAddressEditor()->getText(), "10.0.0.7");
    EXPECT_EQ (tab.getAddressLabel()->getText(), "CUSTOM \nADDRESS");
    EXPECT_GT (tab.getAddressEditor()->getY(), tab.getTargetBox()->getBottom());

    // The link drops and another target is chosen.
    removeParameter (device, "MonFrmt");
    removeParameter (device, "CustTrgt");
    EXPECT_EQ (status(), "UNAVAILABLE");
    EXPECT_EQ (tab.getAddressEditor(), nullptr);

    // "Trgt" is made anew by the server: the row binds the new node.
    const auto before = tab.getTargetBox();
    removeParameter (device, "Trgt");
    EXPECT_EQ (tab.getTargetBox(), nullptr);
    addParameter (device, "Trgt", 0, 3);
    ASSERT_NE (tab.getTargetBox(), nullptr);
    EXPECT_EQ (tab.getTargetBox()->getParameter(), shared::tree::findParameter (renderersOf (device), "Trgt"));
    (void) before;
}

TEST_F (RendererTab, WithoutATargetOnlyTheTypeRowShows)
{
    removeParameter (device, "Trgt");
    bind();

    EXPECT_EQ (tab.getTargetBox(), nullptr);
    EXPECT_EQ (tab.getTargetLabel(), nullptr);
    EXPECT_EQ (tab.getNumChildComponents(), 5);   // title, status title and state, type label and box
}

TEST_F (RendererTab, LaysOutAsTheWorkedExamplesSay)
{
    addAddress (device);
    using R = juce::Rectangle<int>;

    const struct
    {
        int width, height;
        R statusTitle, state, title, typeLabel, typeBox, targetLabel, targetBox, addressLabel, addressEditor;
    } cases[] = {
        { 1000, 700, { 550, 0, 240, 60 }, { 790, 0, 160, 60 }, { 50, 50, 390, 100 },
          { 50, 185, 131, 60 }, { 191, 195, 226, 40 }, { 50, 282, 131, 60 }, { 191, 292, 226, 40 },
          { 50, 367, 131, 60 }, { 191, 377, 226, 40 } },
        // Narrow and short: the status block shrinks and the rows run out of height.
        { 300, 300, { 0, 0, 240, 60 }, { 240, 0, 10, 60 }, { 50, 50, 200, 100 },
          { 50, 185, 16, 60 }, { 76, 195, 11, 40 }, { 50, 250, 16, 0 }, { 76, 260, 11, 0 },
          { 50, 250, 16, 0 }, { 76, 260, 11, 0 } },
    };

    for (const auto& c : cases)
    {
        tab.setSize (c.width, c.height);
        tab.setDevice (device.state, device.service);
        const auto at = std::to_string (c.width) + "x" + std::to_string (c.height);

        EXPECT_EQ (tab.getStatusTitle().getBounds(), c.statusTitle) << at;
        EXPECT_EQ (tab.getStateLabel().getBounds(), c.state) << at;
        EXPECT_EQ (tab.getSettingsTitle().getBounds(), c.title) << at;
        EXPECT_EQ (tab.getTypeLabel().getBounds(), c.typeLabel) << at;
        EXPECT_EQ (tab.getTypeBox().getBounds(), c.typeBox) << at;
        EXPECT_EQ (tab.getTargetLabel()->getBounds(), c.targetLabel) << at;
        EXPECT_EQ (tab.getTargetBox()->getBounds(), c.targetBox) << at;
        EXPECT_EQ (tab.getAddressLabel()->getBounds(), c.addressLabel) << at;
        EXPECT_EQ (tab.getAddressEditor()->getBounds(), c.addressEditor) << at;
    }
}
