// The main window's content at its default size, bound to the fixture device: the control bar over the
// content panel with every panel (and the empty places of those still to come) where the layout puts it.

#include "RegisteredSheet.h"

#include "control_app/shell/MainComponent.h"
#include "tests/support/control_app/FixtureDeviceTree.h"

namespace tavra::test::gallery
{
    namespace
    {
        /** What the main component is bound to, made before it. */
        struct MainWindowSheetData
        {
            const FixtureDevice sheetDevice = loadFixtureDevice();
            maronel::network::NetworkController controller { {}, { 1, maronel::network::NodeType::ControlClient, "gallery" } };
            shared::MeterClient meterClient { controller };
            shared::NetworkDeviceClient deviceClient { controller };
        };

        class MainWindowSheet : private MainWindowSheetData, public MainComponent
        {
        public:
            MainWindowSheet()
                : MainComponent (deviceClient, controller, meterClient, juce::ValueTree ("MainWindow"), nullptr)
            {
                setSize (1260, 840);
                setDevice (sheetDevice.device, sheetDevice.service);
            }
        };

        const RegisteredSheet mainWindow ("main-window", [] { return std::make_unique<MainWindowSheet>(); });
    }
}
