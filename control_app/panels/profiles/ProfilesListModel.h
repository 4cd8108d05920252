#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

/** The rows of a profile picker: the device's named profiles, each shown in the row of its position in
    the profile list ("profileIndex").

        ProfilesListModel model (ProfilesListModel::readEntries (profilesNode));
        juce::ListBox list ("Profiles List", &model);
        model.onSelectedRowChanged = [&] (int row) { use (model.getSelectedSlotIndex()); };
*/
class ProfilesListModel : public juce::ListBoxModel
{
public:
    struct Entry
    {
        juce::String name;
        int position = 0;   // the profile's "profileIndex"
        int slotIndex = 0;  // the "Profile" node's "index"
    };

    explicit ProfilesListModel (std::vector<Entry> entries = {});

    /** The profiles under a "Profiles" node that have a non-empty "name" and a "profileIndex", in
        child order.
    */
    static std::vector<Entry> readEntries (const juce::ValueTree& profiles);

    const std::vector<Entry>& getEntries() const noexcept   { return entries; }

    /** The name of the first entry at this position, or empty. */
    juce::String getNameOfRow (int row) const;

    /** The slot of the selected row's entry, or -1 when the selected row shows none. */
    int getSelectedSlotIndex() const noexcept               { return selectedSlotIndex; }

    /** Where the row colours come from (the list that shows the rows); the default look-and-feel without one. */
    void setColourSource (juce::Component* component) noexcept  { colourSource = component; }

    std::function<void (int row)> onSelectedRowChanged;
    std::function<void()> onScrolled;

    /** Row text starts this far in from the left. */
    static constexpr int textIndent = 20;
    static constexpr juce::uint32 selectedOverlayColour = 0xff808080;
    static constexpr float selectedOverlayAlpha = 0.2f;

    int getNumRows() override;
    void paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool rowIsSelected) override;
    void selectedRowsChanged (int lastRowSelected) override;
    void listWasScrolled() override;

private:
    std::vector<Entry> entries;
    int selectedSlotIndex = -1;
    juce::Component* colourSource = nullptr;

    JUCE_DECLARE_NON_COPYABLE (ProfilesListModel)
};
