// The room panel at its sizes in the main window (1260 x 840): the whole area below the top strip in the
// normal layout, the master panel's width in set-up mode; bound to the fixture device.

#include "RegisteredSheet.h"

#include "control_app/panels/room/RoomPanel.h"
#include "shared/model/tree/TreeIds.h"
#include "shared/model/tree/TreeQuery.h"
#include "tests/support/control_app/FixtureDeviceTree.h"

namespace tavra::test::gallery
{
    namespace
    {
        namespace ids = shared::treeIds;

        void setOutputValue (const FixtureDevice& device, int index, const juce::String& parameterName, bool on)
        {
            const auto output = device.state.getChildWithName (ids::Outputs).getChildWithProperty (ids::index, index);
            auto parameter = shared::tree::findParameter (output, parameterName);
            jassert (parameter.isValid());
            parameter.setProperty (ids::value, on, nullptr);
        }

        /** What the panel is bound to, made before it. */
        struct RoomSheetData
        {
            const FixtureDevice sheetDevice = loadFixtureDevice();
            juce::ValueTree sheetWindowState { "MainWindow" };
        };

        /** The main window's room panel (it paints its whole area), bound to a device of its own. */
        class RoomSheet : private RoomSheetData, public RoomPanel
        {
        public:
            RoomSheet (int width, int height, std::function<void (RoomPanel&, const FixtureDevice&)> prepare)
                : RoomPanel (sheetWindowState, true, -1, -1)
            {
                prepare (*this, sheetDevice);
                setOutputs (sheetDevice.state.getChildWithName (ids::Outputs), sheetDevice.service);
                setSize (width, height);
            }
        };

        const RegisteredSheet roomPanel ("room-panel", []
        {
            return std::make_unique<RoomSheet> (1038, 592, [] (RoomPanel&, const FixtureDevice&) {});
        });

        const RegisteredSheet roomPanelMutedSoloed ("room-panel-muted-soloed", []
        {
            return std::make_unique<RoomSheet> (1038, 592, [] (RoomPanel&, const FixtureDevice& device)
            {
                setOutputValue (device, 3, "Mute", true);    // C
                setOutputValue (device, 9, "Mute", true);    // LW
                setOutputValue (device, 5, "Solo", true);    // LS
                setOutputValue (device, 12, "Solo", true);   // RTF
            });
        });

        const RegisteredSheet roomPanelSetup ("room-panel-setup", []
        {
            return std::make_unique<RoomSheet> (416, 592, [] (RoomPanel& panel, const FixtureDevice& device)
            {
                panel.setSetupMode (true);
                setOutputValue (device, 4, "Mute", true);    // SUB
            });
        });
    }
}
