// The room panel at its sizes in the main window (1260 x 840): the whole area below the top strip in the
// normal layout, the master panel's width in set-up mode; bound to the fixture device. Playing: a wave over
// every output that carries signal, one output muted.

#include "RegisteredSheet.h"

#include "control_app/panels/room/RoomPanel.h"
#include "shared/model/tree/TreeIds.h"
#include "shared/model/tree/TreeQuery.h"
#include "tests/support/control_app/FixtureDeviceTree.h"
#include "tests/support/control_app/MeterTestSupport.h"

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

        /** The room panel with its waves lit: signal on every output, each wave shown at once. */
        class PlayingRoomSheet : private RoomSheetData, public RoomPanel
        {
        public:
            PlayingRoomSheet() : RoomPanel (sheetWindowState, true, -1, -1)
            {
                setOutputValue (sheetDevice, 9, "Mute", true);    // LW: its wave over the unlit dot
                setOutputs (sheetDevice.state.getChildWithName (ids::Outputs), sheetDevice.service);
                setSize (1038, 592);

                const auto meterSet = shared::readMeterGroup (sheetDevice.device.getChildWithName ("Meters").getChildWithProperty ("key", 1));
                const auto nodeUid = (juce::int64) sheetDevice.node["uid"];
                const auto deviceKey = (int) sheetDevice.device["key"];
                createOutputWaves (meterSet, nodeUid, deviceKey, meterClient.client);

                if (auto* manager = getWaveManager())
                {
                    juce::Array<juce::var> loud;

                    for (int i = 0; i < meterSet.count; ++i)
                        loud.add (40000);

                    // Past the first check, which lights every wave; the fades end at once.
                    for (int frame = 0; frame * 40 <= OutputWaveManager::checkIntervalMs + 40; ++frame)
                    {
                        manager->meterValuesChanged (&loud);
                        manager->stepFrame();
                    }

                    manager->getAnimator().cancelAllAnimations (true);
                }
            }

        private:
            OfflineMeterClient meterClient;
        };

        const RegisteredSheet roomPanelPlaying ("room-panel-playing", [] { return std::make_unique<PlayingRoomSheet>(); });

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
