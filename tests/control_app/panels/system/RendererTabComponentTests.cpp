#include "tests/control_app/panels/system/SystemTestSupport.h"

#include "control_app/panels/system/RendererTabComponent.h"
#include "shared/gui/TeskDarkLookAndFeel.h"
#include "shared/gui/TeskLightLookAndFeel.h"
#include "shared/gui/colours/GeneralColourIds.h"
#include "shared/gui/colours/TextContrast.h"
#include "tests/support/LookAndFeelTestSupport.h"
#include "tests/support/TextContrast.h"

#include <gtest/gtest.h>

#include <functional>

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

    /** Counts the writes of a node's "value": each one the device server dials. */
    struct ValueWrites : private juce::ValueTree::Listener
    {
        explicit ValueWrites (juce::ValueTree watched) : node (std::move (watched))   { node.addListener (this); }
        ~ValueWrites() override                                                        { node.removeListener (this); }

        void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& property) override
        {
            if (property == shared::treeIds::value)
                written.add (node[shared::treeIds::value].toString());
        }

        juce::ValueTree node;
        juce::StringArray written;
    };

    /** Typed key by key over the whole text, each keystroke handled as the message loop hands it on. */
    void typeOver (juce::TextEditor& editor, const juce::String& text)
    {
        editor.selectAll();

        for (const auto character : text)
        {
            editor.insertTextAtCaret (juce::String::charToString (character));
            ASSERT_TRUE (pumpPostedMessages());
        }
    }

    /** The rows of pixels and the columns the text of a control covers, found as the pixels inside its
        inner area (without its outline and, for a combo box, its arrow) that stand out from its background.
    */
    juce::Rectangle<int> inkOf (juce::Component& control, int rightMargin)
    {
        const auto image = tavra::test::paint (control);
        const auto background = image.getPixelAt (2, 2);
        juce::Rectangle<int> ink;

        for (int y = 2; y < image.getHeight() - 2; ++y)
            for (int x = 2; x < image.getWidth() - rightMargin; ++x)
                if (const auto pixel = image.getPixelAt (x, y); std::abs (pixel.getBrightness() - background.getBrightness()) > 0.2f)
                    ink = ink.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : ink.getUnion ({ x, y, 1, 1 });

        return ink;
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
    // The program's fonts: the controls' column is as wide as their longest choice needs.
    shared::ui::TeskDarkLookAndFeel dark;
    const ScopedDefaultLookAndFeel scheme (dark);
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
        // Narrow and short: the status block shrinks and the rows run out of height. "DOLBY ATMOS RENDERER"
        // needs 222 px: the column widens from 11 px up to the settings area's right edge.
        { 300, 300, { 0, 0, 240, 60 }, { 240, 0, 10, 60 }, { 50, 50, 200, 100 },
          { 50, 185, 16, 60 }, { 76, 195, 174, 40 }, { 50, 250, 16, 0 }, { 76, 260, 174, 0 },
          { 50, 250, 16, 0 }, { 76, 260, 174, 0 } },
        // The system panel's tab in the gallery's sheet: 202 px by the rows' rule, widened to 222.
        { 935, 760, { 485, 0, 240, 60 }, { 725, 0, 160, 60 }, { 50, 50, 390, 100 },
          { 50, 185, 119, 60 }, { 179, 195, 222, 40 }, { 50, 282, 119, 60 }, { 179, 292, 222, 40 },
          { 50, 367, 119, 60 }, { 179, 377, 222, 40 } },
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

TEST_F (RendererTab, ATypedAddressIsWrittenOnlyOnceTheUserIsDone)
{
    addAddress (device);
    bind();
    auto& editor = *tab.getAddressEditor();
    auto address = shared::tree::findParameter (renderersOf (device), "CustTrgt");

    const struct
    {
        const char* done;
        std::function<void (TypedAddressEditor&)> finish;
    } cases[] = {
        { "Return",               [] (TypedAddressEditor& e) { e.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)); } },
        { "leaving the field",    [] (TypedAddressEditor& e) { e.focusLost (juce::Component::focusChangedByMouseClick); } },
        { "a rest in the typing", [] (TypedAddressEditor& e)
          {
              ASSERT_TRUE (e.isTimerRunning());
              EXPECT_EQ (e.getTimerInterval(), TypedAddressEditor::restMs);
              e.timerCallback();
          } },
    };

    for (const auto& c : cases)
    {
        ValueWrites writes (address);

        // Every prefix of the address on the way ("1", "19", ..., "192.168.1.1") would be dialled.
        typeOver (editor, "192.168.1.10");
        EXPECT_TRUE (writes.written.isEmpty()) << c.done << ": " << writes.written.joinIntoString (" ");

        c.finish (editor);
        EXPECT_EQ (writes.written, juce::StringArray ({ "192.168.1.10" })) << c.done;
        EXPECT_FALSE (editor.isTimerRunning()) << c.done;

        // Done again without typing: the same address is not dialled again.
        editor.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
        EXPECT_EQ (writes.written.size(), 1) << c.done;

        address.setProperty (shared::treeIds::value, "10.0.0.7", nullptr);
    }
}

TEST_F (RendererTab, TypingAgainPutsTheRestOffAndEscapeGivesTheTypedAddressUp)
{
    addAddress (device);
    bind();
    auto& editor = *tab.getAddressEditor();
    ValueWrites writes (shared::tree::findParameter (renderersOf (device), "CustTrgt"));

    typeOver (editor, "192.168.1");
    ASSERT_TRUE (editor.isTimerRunning());

    // The timer is started anew by each keystroke; its callback, when it comes, writes what stands then.
    editor.moveCaretToEnd();
    editor.insertTextAtCaret (".");
    ASSERT_TRUE (pumpPostedMessages());
    EXPECT_TRUE (editor.isTimerRunning());
    EXPECT_TRUE (writes.written.isEmpty());

    editor.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    EXPECT_FALSE (editor.isTimerRunning());
    EXPECT_EQ (editor.getText(), "10.0.0.7");
    EXPECT_TRUE (writes.written.isEmpty());

    // Escape took the rest away: leaving the field writes the stored address, which changes nothing.
    editor.focusLost (juce::Component::focusChangedByMouseClick);
    EXPECT_TRUE (writes.written.isEmpty());
}

TEST_F (RendererTab, AfterASchemeSwitchEveryTextReadsInTheNewScheme)
{
    shared::ui::TeskDarkLookAndFeel dark;
    shared::ui::TeskLightLookAndFeel light;
    addAddress (device);
    addFormat (device);

    for (const auto& [built, switched] : { std::pair<juce::LookAndFeel*, juce::LookAndFeel*> { &dark, &light }, { &light, &dark } })
    {
        const ScopedDefaultLookAndFeel scheme (*built);
        RendererTabComponent shown;
        shown.setSize (1000, 700);
        shown.setDevice (device.state, device.service);

        // As the scheme button does: the new default, and every window told.
        juce::LookAndFeel::setDefaultLookAndFeel (switched);
        shown.sendLookAndFeelChange();
        const auto to = juce::String (switched == &light ? "to light" : "to dark");

        for (auto* text : std::initializer_list<juce::Component*> { &shown.getSettingsTitle(), &shown.getTypeLabel(), &shown.getStatusTitle(),
                                                                    &shown.getStateLabel(), shown.getTargetLabel(), shown.getAddressLabel(),
                                                                    shown.getAddressEditor() })
        {
            const auto contrast = measureTextContrast (*text);
            ASSERT_TRUE (contrast.has_value()) << to << ": " << text->getName();
            EXPECT_GE (*contrast, legibleContrast) << to << ": " << text->getName() << " '" << ScopedTextRemoval::getText (*text) << "'";
        }
    }
}

TEST_F (RendererTab, EveryChoiceShowsOnOneLineAndTheAddressInTheBoxesFont)
{
    shared::ui::TeskDarkLookAndFeel dark;
    const ScopedDefaultLookAndFeel scheme (dark);
    addAddress (device);

    // The worked example's size, and the system panel's tab in the gallery (202 px boxes by the rows' rule).
    for (const auto& [width, height] : { std::pair { 1000, 700 }, std::pair { 935, 760 } })
    {
        tab.setSize (width, height);
        tab.setDevice (device.state, device.service);
        const auto at = std::to_string (width) + "x" + std::to_string (height);

        for (auto* box : { &tab.getTypeBox(), tab.getTargetBox() })
        {
            const auto font = dark.getComboBoxFont (*box);

            for (int i = 0; i < box->getNumItems(); ++i)
            {
                box->setSelectedItemIndex (i, juce::dontSendNotification);
                const auto text = box->getItemText (i);
                const auto ink = inkOf (*box, 18);

                // Wrapped, the text would cover two lines; shortened, less than its width.
                EXPECT_LT (ink.getHeight(), font.getHeight()) << at << ": '" << text << "' in " << box->getWidth() << " px";
                EXPECT_GT (ink.getWidth(), font.getStringWidthFloat (text) - 6.0f) << at << ": '" << text << "' in " << box->getWidth() << " px";
            }
        }

        EXPECT_EQ (tab.getAddressEditor()->getFont(), dark.getComboBoxFont (tab.getTypeBox())) << at;
        EXPECT_EQ (tab.getAddressEditor()->getWidth(), tab.getTypeBox().getWidth()) << at;
        EXPECT_EQ (tab.getTargetBox()->getWidth(), tab.getTypeBox().getWidth()) << at;
    }
}
