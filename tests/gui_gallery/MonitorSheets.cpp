// The monitor section's two panels at their sizes in the main window (1260 x 840), bound to the fixture
// device, with a few of its controls switched on so that both button states show.

#include "FixtureSheet.h"
#include "RegisteredSheet.h"

#include "control_app/panels/monitor/MasterPanel.h"
#include "control_app/panels/monitor/MonitorPanel.h"
#include "shared/model/tree/TreeIds.h"
#include "shared/model/tree/TreeQuery.h"
#include "tests/support/control_app/FixtureDeviceTree.h"

namespace tavra::test::gallery
{
    namespace
    {
        namespace ids = shared::treeIds;

        /** A panel on the window's background, bound to a device it owns, which outlives the binding. */
        template <typename PanelType>
        class BoundPanel : public juce::Component
        {
        public:
            // Bind is called once with the panel and the device, and is not stored. Both members
            // are complete by then, so it may change the tree and bind the panel.
            template <typename Bind>
            BoundPanel (int width, int height, Bind bind) : device (loadFixtureDevice())
            {
                // Comes before setSize(), so the first layout already has the bound panel.
                bind (panel, device);
                addAndMakeVisible (panel);
                setSize (width, height);
            }

            void paint (juce::Graphics& g) override
            {
                // The colour is looked up and not fixed, so the fill follows the look and feel in
                // use.
                g.fillAll (findColour (juce::ResizableWindow::backgroundColourId));
            }

            void resized() override   { panel.setBounds (getLocalBounds()); }

        private:
            // Declared first and so destroyed last; swapping the two would leave the panel bound
            // to a device already gone.
            const FixtureDevice device;
            PanelType panel;
        };

        const RegisteredSheet masterPanel ("master-panel", []
        {
            return std::make_unique<BoundPanel<MasterPanel>> (416, 248, [] (MasterPanel& panel, const FixtureDevice& device)
            {
                const auto outputs = device.state.getChildWithName (ids::Outputs);
                const auto masterInput = device.state.getChildWithName (ids::RoomCorrection).getChildWithName (ids::MasterInput);
                // Found by its index property and not by its place among the children, so the
                // order of the outputs does not matter.
                const auto master = outputs.getChildWithProperty (ids::index, 0);

                // Written before setOutputs() below, so that the values are in the tree when the
                // panel is bound.
                FixtureSheet::setValue (master, "Vol", -20.0);
                FixtureSheet::setValue (master, "Dim", 1);
                FixtureSheet::setValue (masterInput, "plrty", 1);
                FixtureSheet::setValue (outputs.getChildWithProperty (ids::name, "HP2"), "Mute", 1);
                FixtureSheet::setValue (outputs.getChildWithProperty (ids::name, "HP2"), "Vol", -30.0);

                panel.setOutputs (outputs, masterInput, device.service);
            });
        });

        const RegisteredSheet monitorPanel ("monitor-panel", []
        {
            return std::make_unique<BoundPanel<MonitorPanel>> (222, 248, [] (MonitorPanel& panel, const FixtureDevice& device)
            {
                const auto routers = device.state.getChildWithName (ids::Routers);
                // As with the master panel, the value is in the tree before the panel gets it.
                FixtureSheet::setValue (routers.getChildWithProperty (ids::name, "Output Router"), "Src", 2);
                panel.setRouters (routers, device.service);
            });
        });
    }
}
