/*
 * Builds a list row for one remote client from a "RemoteClient" tree, and the alert request its
 * info button raises. Both constructors and both request makers meet in the versions taking a
 * tree, so loose values go the same way as an entry of the state file. The row fixes approval and
 * connection at construction; a change in either needs a new row. Agreeing to the alert removes
 * the entry from the file and leaves the row itself alone.
 */
#include "control_app/panels/system/RemoteDeviceStateIndicator.h"

#include "shared/gui/colours/GeneralColourIds.h"
#include "shared/gui/colours/TextContrast.h"
#include "shared/model/state/StateFile.h"
#include "shared/model/tree/TreeIds.h"
#include "shared/network/messages/ReceivedText.h"

namespace
{
    namespace ids = shared::treeIds;

    juce::ValueTree makeEntry (const juce::String& name, const juce::String& ipAddress, bool approved)
    {
        return { ids::RemoteClient, { { ids::name, name }, { ids::ipAddress, ipAddress }, { ids::accepted, approved } } };
    }

    // A circled "i".
    std::unique_ptr<juce::Drawable> createInfoIcon (juce::Colour colour)
    {
        juce::Path ring;
        ring.addEllipse (1.0f, 1.0f, 22.0f, 22.0f);

        juce::Path letter;
        letter.addEllipse (10.5f, 5.5f, 3.0f, 3.0f);
        letter.addRoundedRectangle (10.75f, 10.0f, 2.5f, 8.5f, 1.0f);

        auto icon = std::make_unique<juce::DrawableComposite>();

        auto outline = std::make_unique<juce::DrawablePath>();
        outline->setPath (ring);
        // A DrawablePath fills with black unless told otherwise, which would turn the ring into a
        // disc.
        outline->setFill (juce::FillType (juce::Colours::transparentBlack));
        outline->setStrokeFill (juce::FillType (colour));
        outline->setStrokeType (juce::PathStrokeType (1.5f));
        // The composite deletes its children, so ownership passes to it here.
        icon->addAndMakeVisible (outline.release());

        auto glyph = std::make_unique<juce::DrawablePath>();
        glyph->setPath (letter);
        glyph->setFill (juce::FillType (colour));
        icon->addAndMakeVisible (glyph.release());

        icon->setBoundingBox (juce::Rectangle<float> (0.0f, 0.0f, 24.0f, 24.0f));
        return icon;
    }

    std::unique_ptr<juce::Drawable> createConnectedMark()
    {
        juce::Path disc;
        disc.addEllipse (0.0f, 0.0f, 10.0f, 10.0f);

        auto mark = std::make_unique<juce::DrawablePath>();
        mark->setPath (disc);
        mark->setFill (juce::FillType (juce::Colour (RemoteDeviceStateIndicator::connectedColour)));
        return mark;
    }
}

RemoteDeviceStateIndicator::RemoteDeviceStateIndicator (const juce::String& name, const juce::String& address, bool isApproved,
                                                        bool connected, shared::ui::AlertWindowManager* alertManager)
    : RemoteDeviceStateIndicator (makeEntry (name, address, isApproved), connected, alertManager)
{
}

// ipAddress and approved are read from entry, so entry must stay declared before them. A ValueTree
// is a shared handle: without the copy, later edits to the caller's tree would show through here.
RemoteDeviceStateIndicator::RemoteDeviceStateIndicator (const juce::ValueTree& clientEntry, bool connected,
                                                        shared::ui::AlertWindowManager* alertManager)
    : entry (clientEntry.createCopy()),
      ipAddress (entry[ids::ipAddress].toString()),
      approved ((bool) entry.getProperty (ids::accepted, false)),
      alerts (alertManager)
{
    const auto name = maronel::network::cleanPeerName (entry[ids::name].toString());
    setName (name);

    nameLabel.setName ("Device Name");
    nameLabel.setText (name, juce::dontSendNotification);
    nameLabel.setJustificationType (juce::Justification::centredLeft);
    nameLabel.setBorderSize ({});
    nameLabel.setFont (juce::Font (20.0f, juce::Font::bold).withExtraKerningFactor (0.05f));
    addAndMakeVisible (nameLabel);

    const auto icon = createInfoIcon (juce::Colour (nameColour));
    // The button copies the drawable, so the local icon may go at the end of the constructor.
    infoButton.setImages (icon.get());
    infoButton.setEdgeIndent (0);
    infoButton.setTitle (name + " info");
    infoButton.onClick = [this] { showInfoDialog(); };
    addAndMakeVisible (infoButton);

    // The mark's presence is also what isConnected() reports, so it is created only for a
    // connected client.
    if (connected)
    {
        connectedMark = createConnectedMark();
        addAndMakeVisible (*connectedMark);
    }

    applyNameColour();
}

void RemoteDeviceStateIndicator::lookAndFeelChanged()
{
    applyNameColour();
}

// In the constructor the row has no parent yet, so a background colour set on an ancestor is first
// found here.
void RemoteDeviceStateIndicator::parentHierarchyChanged()
{
    applyNameColour();
}

void RemoteDeviceStateIndicator::applyNameColour()
{
    // The grey reads at less than 4.5:1 on the tab's background in both schemes.
    nameLabel.setColour (juce::Label::textColourId,
                         shared::ui::legibleTextColour (juce::Colour (nameColour), findColour (shared::ui::panelBackgroundColourId)));
}

shared::ui::AlertWindowManager::Request RemoteDeviceStateIndicator::createInfoRequest (const juce::String& name,
                                                                                       const juce::String& ipAddress, bool approved)
{
    return createInfoRequest (makeEntry (name, ipAddress, approved));
}

shared::ui::AlertWindowManager::Request RemoteDeviceStateIndicator::createInfoRequest (const juce::ValueTree& clientEntry)
{
    // An entry without "accepted" counts as blocked, as in the constructor.
    const auto approved = (bool) clientEntry.getProperty (ids::accepted, false);

    shared::ui::AlertWindowManager::Request request;
    request.title = maronel::network::cleanPeerName (clientEntry[ids::name].toString());
    request.message = "IP Address: " + maronel::network::cleanPeerName (clientEntry[ids::ipAddress].toString()) + "\n"
                      + (approved ? "Click 'Forget' to remove this iPad from your approved devices."
                                  : "Click 'Unblock' to remove this iPad from your blocked devices.");
    request.buttons = { { approved ? "FORGET" : "UNBLOCK", true }, { "CANCEL", true } };
    // Removal is given the entry uncleaned, as the file held it; the cleaned text serves the
    // dialog only.
    request.callback = [removed = clientEntry.createCopy()] (int result, juce::String)
    {
        if (result == 1)
            shared::removeRemoteClientEntry (shared::getStateFileLocation(), removed);
    };
    return request;
}

void RemoteDeviceStateIndicator::showInfoDialog()
{
    if (alerts == nullptr)
        return;

    auto request = createInfoRequest (entry);
    // The window is named rather than the row, which a rebuild can delete while the alert is open.
    request.associatedComponent = getTopLevelComponent();
    alerts->showAlertWindow (std::move (request));
}

void RemoteDeviceStateIndicator::resized()
{
    auto area = getLocalBounds();
    // A 300 by 50 row gives side 22: the button takes x 278 to 300, a 15 px gap follows, the mark
    // takes 241 to 263 and the name the rest. The mark's square is set aside even without a mark,
    // so the name's width does not depend on the connection.
    const auto side = (int) (0.45f * (float) area.getHeight());

    infoButton.setBounds (area.removeFromRight (juce::jmin (area.getWidth(), side)));
    area.removeFromRight (juce::jmin (area.getWidth(), 15));
    markArea = area.removeFromRight (juce::jmin (area.getWidth(), side));
    nameLabel.setBounds (area);

    // A Drawable is fitted by a transform from its own shape into the target; plain bounds would
    // not scale it.
    if (connectedMark != nullptr)
        connectedMark->setTransformToFit (markArea.toFloat(), juce::RectanglePlacement::centred);
}
