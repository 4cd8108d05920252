// The profiles panel bound to the fixture device (two more profiles in the scrolling list, one from
// SoundID Reference, unsaved changes on the current one), and a profile tile in each of its states.

#include "RegisteredSheet.h"

#include "control_app/panels/profiles/ProfilesPanel.h"
#include "shared/model/tree/TreeIds.h"
#include "shared/model/tree/TreeQuery.h"
#include "tests/support/control_app/FixtureDeviceTree.h"

namespace tavra::test::gallery
{
    namespace
    {
        namespace ids = shared::treeIds;

        juce::ValueTree profilesOf (const FixtureDevice& device)
        {
            return device.state.getChildWithName (ids::Profiles);
        }

        // A negative slot means the Profiles node itself, as in set (device, -1, "unsavedChanges",
        // 1). Other slots are matched by their index property, not by their position among the
        // children.
        void set (const FixtureDevice& device, int slot, const char* parameter, const juce::var& value)
        {
            const auto holder = slot < 0 ? profilesOf (device) : profilesOf (device).getChildWithProperty (ids::index, slot);
            // A ValueTree is a handle to shared data, so the change reaches the fixture's tree
            // although the device is const.
            shared::tree::findChildParameter (holder, parameter).setProperty (ids::value, value, nullptr);
        }

        // All three values are written on each call, so leaving out soundId also clears a mark
        // that the fixture may hold.
        void nameSlot (const FixtureDevice& device, int slot, const char* name, bool valid, bool soundId = false)
        {
            set (device, slot, "name", name);
            set (device, slot, "profileValid", valid ? 1 : 0);
            set (device, slot, "sndIdProf", soundId ? 1 : 0);
        }

        class ProfilesPanelSheet : public juce::Component
        {
        public:
            ProfilesPanelSheet() : device (loadFixtureDevice())
            {
                // The tree is edited before setProfiles, so the panel is bound to the finished
                // values.
                nameSlot (device, 3, "LATE NIGHT", true);
                nameSlot (device, 4, "SOUNDID ROOM", true, true);
                set (device, -1, "unsavedChanges", 1);

                // The callback is empty, so whatever the panel passes to it is dropped.
                panel.setProfiles (profilesOf (device), device.device.getChildWithName ("CMDs"), device.service, [] (int, const juce::var&) {});
                addAndMakeVisible (panel);
                // Setting the size calls resized() at once, which gives the panel its bounds.
                setSize (300, 280);
            }

            void paint (juce::Graphics& g) override   { g.fillAll (findColour (juce::ResizableWindow::backgroundColourId)); }
            void resized() override                   { panel.setBounds (getLocalBounds()); }

        private:
            // The panel is declared last because it is built from windowState; it is also
            // destroyed first, while the device and window state still exist.
            const FixtureDevice device;
            juce::ValueTree windowState { "MainWindow" };
            ProfilesPanel panel { windowState };
        };

        /** Tiles taken from a panel that is not shown, one per row: current with unsaved changes, another,
            a SoundID profile, one the device reports not valid, one below the pinned four (no badge), and
            one not valid that is current.
        */
        class ProfileTilesSheet : public juce::Component
        {
        public:
            ProfileTilesSheet() : device (loadFixtureDevice())
            {
                nameSlot (device, 2, "SOUNDID ROOM", true, true);
                nameSlot (device, 3, "NOT VALID", false);
                nameSlot (device, 4, "LIST PROFILE", true);
                nameSlot (device, 5, "NOT VALID, CURRENT", false);
                set (device, -1, "unsavedChanges", 1);

                panel.setProfiles (profilesOf (device), {}, device.service, [] (int, const juce::var&) {});

                // Adding a tile here takes it out of its former parent without taking ownership.
                // The panel must still find it by slot afterwards, as resized() looks the tiles up
                // again.
                for (int slot = 0; slot < rows; ++slot)
                    addAndMakeVisible (panel.findTileOfSlot (slot));

                // The mark is set on the tile alone; no value in the tree is written for it.
                panel.findTileOfSlot (5)->setSelected (true);
                // Six rows of 25 and two margins of 10 make a height of 170. The tiles must be in
                // place by now, since this calls resized().
                setSize (280, rows * rowHeight + 2 * margin);
            }

            void paint (juce::Graphics& g) override   { g.fillAll (findColour (juce::ResizableWindow::backgroundColourId)); }

            void resized() override
            {
                // Slot 0 starts at y = 10 and slot 5 at 10 + 5 * 25 = 135, ending at 160, which
                // leaves the lower margin free.
                for (int slot = 0; slot < rows; ++slot)
                    panel.findTileOfSlot (slot)->setBounds (margin, margin + slot * rowHeight, getWidth() - 2 * margin, rowHeight);
            }

        private:
            static constexpr int rows = 6, rowHeight = 25, margin = 10;

            const FixtureDevice device;
            juce::ValueTree windowState { "MainWindow" };
            ProfilesPanel panel { windowState };
        };

        // Only the maker is stored during static initialisation; the sheet and its fixture are
        // built when the maker is called.
        const RegisteredSheet profilesPanel ("profiles-panel", [] { return std::make_unique<ProfilesPanelSheet>(); });
        const RegisteredSheet profileTiles ("profile-tiles", [] { return std::make_unique<ProfileTilesSheet>(); });
    }
}
