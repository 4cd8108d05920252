/*
 * Shows one meter set of a device and lets two buttons switch between the sets. A new device or
 * another set goes through rebuild, which throws the shown group away, creates a new one with its
 * registration at the meter client, and lays it out again. Independently of that, the bridge
 * listens to the renderers' tree and creates or drops a status label as the monitoring format
 * comes and goes. The highlight is stored in the bridge because the groups do not survive a
 * rebuild.
 */
#include "control_app/panels/meters/MeterBridge.h"

#include "control_app/panels/meters/FindMeterSet.h"
#include "shared/gui/ComponentProperties.h"
#include "shared/gui/TeskLookAndFeel.h"
#include "shared/gui/colours/GeneralColourIds.h"
#include "shared/gui/colours/MeterColourIds.h"
#include "shared/gui/drawing/FontStyles.h"
#include "shared/model/tree/TreeQuery.h"

using namespace shared::ui;

namespace
{
    const juce::Colour dimText { 0xff757575 };
    const char* const monitoringFormat = "MonFrmt";
    // Has to differ from 0, which JUCE takes to mean that a button is in no radio group.
    constexpr int setButtonRadioGroup = 1;
}

// A window with an arrow leaving it through its top-right corner, drawn in white.
const char* const MeterBridge::openWindowIcon = R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24" width="24" height="24">
<path d="M11 4H5a1 1 0 0 0-1 1v14a1 1 0 0 0 1 1h14a1 1 0 0 0 1-1v-6" fill="none" stroke="#ffffff" stroke-width="2" stroke-linecap="round" stroke-linejoin="round"/>
<path d="M14 3h7v7M21 3l-9 9" fill="none" stroke="#ffffff" stroke-width="2" stroke-linecap="round" stroke-linejoin="round"/>
</svg>)svg";

MeterBridge::MeterBridge (shared::MeterClient& client, bool isExtended)
    : openWindowButton ("ExtendedButton", juce::DrawableButton::ImageFitted, openWindowIcon, juce::Colours::white, {}),
      meterClient (client),
      extended (isExtended)
{
    setName ("MeterBridge");
    setTitle ("Metering");
    setFocusContainerType (juce::Component::FocusContainerType::focusContainer);
    // Opaque tells JUCE not to paint what lies behind, so the fillAll in paint must go on covering
    // the whole bridge.
    setOpaque (true);

    flex.flexDirection = juce::FlexBox::Direction::row;
    flex.flexWrap = juce::FlexBox::Wrap::noWrap;
    flex.alignContent = juce::FlexBox::AlignContent::center;
    flex.alignItems = juce::FlexBox::AlignItems::stretch;
    flex.justifyContent = juce::FlexBox::JustifyContent::center;

    setUpSetButton (preButton, pre);
    setUpSetButton (postButton, post);
    applySetButtonColours();
    // Matches the initial selectedSet. Both buttons are children by now, which the radio group
    // needs to find its other members.
    preButton.setToggleState (true, juce::dontSendNotification);

    openWindowButton.setTitle ("Open Metering Window");

    // Drawn as the meters' names are, light on the dark bridge and dark on the light one.
    openWindowButton.setIconColourId (compactMeterNameTextColourId);
    openWindowButton.onClick = [this]
    {
        // Calling an empty std::function throws, so a click without a handler does nothing.
        if (onOpenMeteringWindow)
            onOpenMeteringWindow();
    };

    // The extended bridge never adds the button as a child, so it stays unseen although
    // getOpenWindowButton still returns it.
    if (! extended)
        addAndMakeVisible (openWindowButton);

    // Added hidden; showRendererStatus reveals it once a monitoring format is bound.
    addChildComponent (rendererCaption);
}

MeterBridge::~MeterBridge()
{
    // Drops a queued check first, then stops listening so that no tree change can queue another.
    cancelPendingUpdate();
    renderers.removeListener (this);
    removeGroups();
}

void MeterBridge::setUpSetButton (juce::TextButton& button, int set)
{
    button.setRadioGroupId (setButtonRadioGroup);
    setStyle (button, ButtonStyle::pill);
    button.onClick = [this, set] { selectSet (set); };
    addAndMakeVisible (button);
}

void MeterBridge::applySetButtonColours()
{
    // The chosen set is the strong one in either scheme: light on the dark bridge, dark on the light one.
    struct SchemeColours { juce::uint32 off, on, offText, onText; };
    // The values follow the order of the struct: off, on, offText, onText. On the dark scheme the
    // chosen button is thus 0xfff2f2f2 with 0xff0c0c0c text.
    constexpr SchemeColours dark { 0xff262626, 0xfff2f2f2, 0xfff2f2f2, 0xff0c0c0c }, light { 0xffd4d4d4, 0xff3c3c3b, 0xff3c3c3b, 0xffffffff };
    const auto& colours = TeskLookAndFeel::isDefaultLookAndFeelLight() ? light : dark;

    for (auto* button : { &preButton, &postButton })
    {
        button->setColour (juce::TextButton::buttonColourId, juce::Colour (colours.off));
        button->setColour (juce::TextButton::buttonOnColourId, juce::Colour (colours.on));
        button->setColour (juce::TextButton::textColourOffId, juce::Colour (colours.offText));
        button->setColour (juce::TextButton::textColourOnId, juce::Colour (colours.onText));
    }
}

void MeterBridge::lookAndFeelChanged()
{
    applySetButtonColours();
}

void MeterBridge::selectSet (int set)
{
    selectedSet = set;
    // Reads selectedSet, so that is stored first. Choosing the set already shown builds it again
    // too.
    rebuild();
    (set == pre ? preButton : postButton).setToggleState (true, juce::dontSendNotification);
}

void MeterBridge::setMeters (juce::ValueTree newMeters)
{
    meters = newMeters;
    rebuild();
}

void MeterBridge::clear()
{
    meters = {};
    // With an invalid meters tree the rebuild only removes the group and, finding no device, logs
    // nothing.
    rebuild();
    showRendererStatus (false);
    // The attachment was given a reference to the label, so it is destroyed before the label.
    rendererStatusAttachment.reset();
    rendererStatus.reset();
    cancelPendingUpdate();
    renderers.removeListener (this);
    renderers = {};
    rendererService = nullptr;
}

void MeterBridge::removeGroups()
{
    // Each registration refers to its group, so it goes first. The flex items keep plain pointers
    // to the groups and must be emptied too, or the next layout would move deleted components.
    registrations.clear();
    groups.clear();
    flex.items.clear();
}

void MeterBridge::rebuild()
{
    removeGroups();

    shared::MeterGroupInfo set;
    juce::int64 uid = 0;
    int key = 0;

    // An empty meters tree, a missing device address and a set the device lacks all leave the
    // bridge without a group; getNumMeters then gives 0 and getGroup null.
    if (findMeterSet (meters, set, uid, key, selectedSet))
    {
        auto group = std::make_unique<MeterGroupComponent> (set, uid, key, extended ? MeterGroupComponent::Style::extended
                                                                                    : MeterGroupComponent::Style::compact);
        addAndMakeVisible (*group);
        // The group takes all the space the layout offers, but is never laid out below 100 px in
        // either direction.
        flex.items.add (juce::FlexItem (*group).withMinHeight ((float) minimumGroupSize).withMinWidth ((float) minimumGroupSize).withFlex (1.0f));
        registrations.push_back (std::make_unique<ShownMeterRegistration> (*group, meterClient, *group));
        // A new group knows nothing of earlier calls, so the stored highlight is passed on again;
        // the index is -1 until highlightMeter has been called.
        group->highlightMeter (highlightIndex, highlightColour);
        groups.push_back (std::move (group));
    }
    else if (shared::tree::findDeviceAddress (meters))
    {
        // Only a device that is there and lacks the set is worth a line; one that is gone clears quietly.
        juce::Logger::outputDebugString ("failed meter group creation: ");
    }

    resized();
}

void MeterBridge::setRenderers (juce::ValueTree newRenderers, shared::ValueModelServicePtr service)
{
    // A check queued for the old tree is pointless now, as bindRendererStatus looks at the new
    // tree straight away.
    cancelPendingUpdate();
    renderers.removeListener (this);
    renderers = newRenderers;
    rendererService = std::move (service);
    renderers.addListener (this);
    bindRendererStatus();
}

void MeterBridge::followRendererFormat()
{
    // Only a format that came or went matters, not every change below the renderers' node.
    const auto bound = rendererStatusAttachment != nullptr;
    // Compares what is bound with what the tree holds now. A format that has appeared or gone
    // makes the two differ and binds afresh; a child that leaves both the same keeps the label as
    // it is.
    const auto present = shared::tree::findParameter (renderers, monitoringFormat).isValid();

    if (bound != present)
        bindRendererStatus();
}

void MeterBridge::bindRendererStatus()
{
    // Clears any earlier binding in the order attachment, then label, so the function can be
    // called again at any time. Without a format, getRendererStatus gives null from here on.
    rendererStatusAttachment.reset();
    rendererStatus.reset();

    if (! shared::tree::findParameter (renderers, monitoringFormat).isValid())
    {
        showRendererStatus (false);
        return;
    }

    rendererStatus = std::make_unique<ParameterLabel> (true);
    rendererStatus->setEditable (false);
    rendererStatus->setJustificationType (juce::Justification::centredTop);
    rendererStatus->setColour (juce::Label::textColourId, dimText);
    rendererStatus->setFont (rendererStatus->getFont().withTypefaceStyle (FontStyles::semiBold).withHeight (20.0f).withExtraKerningFactor (0.15f));
    rendererStatusAttachment = std::make_unique<ParameterLabelAttachment> (*rendererStatus, renderers, monitoringFormat, rendererService);

    rendererCaption.setFont (rendererCaption.getFont().withHeight (13.0f).withExtraKerningFactor (0.09f));
    rendererCaption.setJustificationType (juce::Justification::centredBottom);
    rendererCaption.setColour (juce::Label::textColourId, dimText);
    addChildComponent (*rendererStatus);
    showRendererStatus (true);
    // The layout places the label and its caption only while the label exists, so it has to run
    // again now.
    resized();
}

void MeterBridge::showRendererStatus (bool shouldShow)
{
    // The label may not exist, but the caption is a plain member and is always switched.
    if (rendererStatus != nullptr)
        rendererStatus->setVisible (shouldShow);

    rendererCaption.setVisible (shouldShow);
}

void MeterBridge::highlightMeter (int index, juce::Colour colour)
{
    // Stored even when no group is shown, so that the next rebuild can apply it.
    highlightIndex = index;
    highlightColour = colour;

    for (auto& group : groups)
        group->highlightMeter (index, colour);
}

int MeterBridge::getNumMeters() const
{
    return groups.empty() ? 0 : groups.front()->getNumMeters();
}

MeterGroupComponent* MeterBridge::getGroup() const
{
    return groups.empty() ? nullptr : groups.front().get();
}

void MeterBridge::paint (juce::Graphics& g)
{
    g.fillAll (findColour (extended ? extendedMeterBackgroundColourId : compactMeterBackgroundColourId));

    // The meters' frame covers the meters only: the bridge's top edge runs on over the PRE/POST column,
    // as the panels beside it do.
    if (! extended)
    {
        g.setColour (findColour (shared::ui::outlineColourId));
        g.fillRect (0, 0, getWidth(), 1);
    }
}

void MeterBridge::resized()
{
    const auto w = getWidth(), h = getHeight();
    // The buttons' column takes the right 100 px, the last 13 of them as margin. At a width of 500
    // the column starts at 400 and its content is 87 px wide.
    const auto c = juce::jmin (w, 100);
    const auto x0 = w - c;
    const auto b = c - juce::jmin (c, 13);

    if (extended)
    {
        // 69 is the height of both buttons and the gap, 28 + 13 + 28, which centres the pair; the
        // second starts 28 + 13 = 41 px below the first.
        preButton.setBounds (x0, (h - 69) / 2, b, 28);
        postButton.setBounds (x0, (h - 69) / 2 + 41, b, 28);
    }
    else
    {
        auto column = juce::Rectangle<int> (x0, 0, b, h);
        column.removeFromTop (juce::jmin (h, 18));
        openWindowButton.setBounds (column.removeFromTop (juce::jmin (column.getHeight(), 25)).removeFromRight (juce::jmin (b, 28)));
        // The gap above PRE shrinks from 54 px as the bridge gets lower than 275 px.
        column.removeFromTop (juce::jmin (juce::jmax (54 - juce::jmax (0, 275 - h), 5), column.getHeight()));
        preButton.setBounds (column.removeFromTop (juce::jmin (column.getHeight(), 28)));
        column.removeFromTop (juce::jmin (column.getHeight(), 13));
        postButton.setBounds (column.removeFromTop (juce::jmin (column.getHeight(), 28)));

        if (rendererStatus != nullptr)
        {
            // Taken from the bottom upwards: 20 px free, then the status, then its caption above
            // it. They get only what the buttons left, so on a low bridge they shrink to nothing
            // before they overlap POST.
            column.removeFromBottom (juce::jmin (column.getHeight(), 20));
            rendererStatus->setBounds (column.removeFromBottom (juce::jmin (column.getHeight(), 27)));
            rendererCaption.setBounds (column.removeFromBottom (juce::jmin (column.getHeight(), 27)));
        }
    }

    // The meters get what is left of the column, with 8 px free on either side: 8 to 392 at a
    // width of 500.
    flex.performLayout (juce::Rectangle<int> (8, 0, juce::jmax (w - c - 16, 0), h));
}
