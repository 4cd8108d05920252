// The set-up panel bound to the fixture device's output 3 (CENTER, of the FRONTS group), as the main window's
// set-up view shows it beside the room panel.

#include "RegisteredSheet.h"

#include "control_app/eq/SetupPanel.h"
#include "control_app/widgets/dsp/EqClipboard.h"
#include "tests/support/control_app/FixtureDeviceTree.h"

namespace tavra::test::gallery
{
    namespace
    {
        /** The panel on the window's background; it owns the device, window state and clipboard it is bound to. */
        class SetupPanelSheet : public juce::Component
        {
        public:
            SetupPanelSheet()
                : device (loadFixtureDevice()),
                  panel (windowState, {})
            {
                windowState.setProperty (SelectedOutputPanel::outputGroupSelectedId, 2, nullptr);
                windowState.setProperty (SelectedOutputPanel::outputSelectedId, 3, nullptr);

                addAndMakeVisible (panel);
                setSize (622, 592);
                panel.setDevice (device.state, device.service, &clipboard);
            }

            void paint (juce::Graphics& g) override
            {
                g.fillAll (findColour (juce::ResizableWindow::backgroundColourId));
            }

            void resized() override   { panel.setBounds (getLocalBounds()); }

        private:
            const FixtureDevice device;
            juce::ValueTree windowState { "MainWindow" };
            EqClipboard clipboard;
            SetupPanel panel;
        };

        const RegisteredSheet setupPanel ("setup-panel", [] { return std::make_unique<SetupPanelSheet>(); });
    }
}
