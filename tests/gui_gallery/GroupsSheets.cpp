// The speaker groups panel bound to the fixture device, with the subwoofer muted and the fronts soloed so
// that both button states show, and one height speaker muted (a group partly muted shows M off).

#include "RegisteredSheet.h"

#include "control_app/panels/groups/GroupsPanel.h"
#include "control_app/widgets/dsp/EqClipboard.h"
#include "shared/model/tree/TreeIds.h"
#include "shared/model/tree/TreeQuery.h"
#include "tests/support/control_app/FixtureDeviceTree.h"

namespace tavra::test::gallery
{
    namespace
    {
        namespace ids = shared::treeIds;

        /** The panel on the window's background; it owns the device and clipboard it is bound to. */
        class SpeakerGroupsSheet : public juce::Component
        {
        public:
            SpeakerGroupsSheet() : device (loadFixtureDevice())
            {
                const auto outputs = device.state.getChildWithName (ids::Outputs);
                const auto set = [&outputs] (int index, const char* name)
                {
                    shared::tree::findChildParameter (outputs.getChildWithProperty (ids::index, index), name)
                        .setProperty (ids::value, 1, nullptr);
                };

                set (4, "Mute");
                set (11, "Mute");

                for (int index : { 1, 2, 3 })
                    set (index, "Solo");

                panel.setModel (device.state.getChildWithName (ids::RoomCorrection), outputs, device.service, &clipboard);
                addAndMakeVisible (panel);
                setSize (260, 230);
            }

            void paint (juce::Graphics& g) override
            {
                g.fillAll (findColour (juce::ResizableWindow::backgroundColourId));
            }

            void resized() override   { panel.setBounds (getLocalBounds()); }

        private:
            const FixtureDevice device;
            EqClipboard clipboard;
            GroupsPanel panel;
        };

        const RegisteredSheet speakerGroups ("speaker-groups", [] { return std::make_unique<SpeakerGroupsSheet>(); });
    }
}
