/*
 * Shows the remote clients on one side of the approved or blocked split, or a note when there are
 * none. rebuild() discards the old rows, makes new ones from the section it is given, then
 * switches the note and lays out; nothing is carried over between calls.
 */
#include "control_app/panels/system/RemoteDevicesList.h"

#include "shared/gui/ComponentProperties.h"
#include "shared/model/tree/TreeIds.h"

namespace
{
    namespace ids = shared::treeIds;
    constexpr int titleHeight = 45, gapBelowTitle = 50, rowHeight = 50, noteHeight = 100;

    juce::String emptyNoteText (bool approved)
    {
        // The words of the device server's question, whose answer puts a remote on one of the lists.
        return approved ? "No approved devices yet.\nA remote such as an iPad is listed here once you choose ACCEPT "
                          "when it asks to connect to your TAVRA."
                        : "No blocked devices.\nA remote is listed here once you choose BLOCK when it asks to connect "
                          "to your TAVRA.";
    }
}

RemoteDevicesList::RemoteDevicesList (const juce::String& titleText, bool isApproved, shared::ui::AlertWindowManager* alertManager)
    : approved (isApproved), alerts (alertManager)
{
    setTitle (titleText);
    setFocusContainerType (FocusContainerType::focusContainer);

    title.setName ("List Title");
    title.setText (titleText, juce::dontSendNotification);
    shared::ui::setStyle (title, shared::ui::LabelStyle::largeHeading);
    title.setAccessible (false);
    addAndMakeVisible (title);

    emptyNote.setName ("Empty List Note");
    emptyNote.setText (emptyNoteText (approved), juce::dontSendNotification);
    emptyNote.setFont (juce::Font (18.0f));
    emptyNote.setJustificationType (juce::Justification::topLeft);
    addAndMakeVisible (emptyNote);
}

void RemoteDevicesList::rebuild (const juce::ValueTree& remoteClients)
{
    // Destroying a row also takes it out of this component; references got from getRow() dangle
    // from here on.
    rows.clear();

    for (const auto& client : remoteClients)
    {
        // Without this check an entry lacking "accepted" would read as false and land among the
        // blocked.
        if (! client.hasProperty (ids::accepted) || ! client.hasProperty (ids::name) || ! client.hasProperty (ids::ipAddress))
            continue;

        if ((bool) client[ids::accepted] != approved)
            continue;

        auto row = std::make_unique<RemoteDeviceStateIndicator> (client, (bool) client.getProperty (ids::connected, false), alerts);
        addAndMakeVisible (*row);
        rows.push_back (std::move (row));
    }

    emptyNote.setVisible (rows.empty());
    // The list's own size has not changed, so JUCE would not lay out the new rows by itself.
    resized();
}

void RemoteDevicesList::resized()
{
    auto area = getLocalBounds();
    title.setBounds (area.removeFromTop (juce::jmin (area.getHeight(), titleHeight)));
    area.removeFromTop (juce::jmin (area.getHeight(), gapBelowTitle));
    // The note overlaps the first rows; the two are not shown together.
    emptyNote.setBounds (area.withHeight (juce::jmin (area.getHeight(), noteHeight)));

    // A list 250 px high leaves 155 for rows: three of 50, one of 5, and no height for the rest.
    for (auto& row : rows)
        row->setBounds (area.removeFromTop (juce::jmin (area.getHeight(), rowHeight)));
}
