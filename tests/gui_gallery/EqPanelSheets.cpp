// The EQ panel bound to the fixture device's output 3 (CENTER, of the FRONTS group): as the speaker set-up
// shows it, with a few bands edited, and in calibrated-coefficient mode, where the banner takes the
// controls' place; and as the EQ window shows it, its header's output drop-down enabled.

#include "RegisteredSheet.h"

#include "control_app/eq/EqPanel.h"
#include "control_app/widgets/dsp/EqClipboard.h"
#include "shared/model/filters/BiquadCalculator.h"
#include "shared/model/tree/TreeIds.h"
#include "shared/model/tree/TreeQuery.h"
#include "tests/support/control_app/FixtureDeviceTree.h"
#include "tests/support/control_app/FixtureQueries.h"

namespace tavra::test::gallery
{
    namespace
    {
        namespace ids = shared::treeIds;

        /** The panel on the window's background; it owns the device and clipboard it is bound to. */
        class EqPanelSheet : public juce::Component
        {
        public:
            EqPanelSheet (bool calibrated, int width, int height, bool ownWindow = false)
                : device (loadFixtureDevice()),
                  panel (calibrated || ownWindow, ! calibrated && ! ownWindow, {}, ownWindow)
            {
                const auto channel = device.state.getChildWithName (ids::RoomCorrection).getChildWithProperty (ids::index, 3);
                const auto band = [&channel] (int index) { return channel.getChildWithProperty (ids::index, index); };

                setValue (band (0), "G", 5.0);
                setValue (band (2), "G", -4.0);
                setValue (band (5), "G", 3.0);
                setValue (band (17), "G", 2.0);

                if (calibrated)
                {
                    setValue (channel, "coefMd", 1);

                    // What a calibration hands the device: coefficients only, here of three peaking bands.
                    struct Peak { int index; float frequency, gain, q; };

                    for (const auto& peak : { Peak { 0, 70.0f, -6.0f, 2.0f }, Peak { 1, 400.0f, 3.0f, 1.5f },
                                              Peak { 2, 4000.0f, -3.0f, 3.0f } })
                    {
                        const auto c = shared::calculateBiquadCoefficients (44100.0f, 8, peak.frequency, peak.gain, peak.q);
                        setValue (band (peak.index), "coef44_1",
                                  juce::JSON::toString (juce::Array<juce::var> { c.b0, c.b1, c.b2, c.a1, c.a2 }, true));
                    }
                }

                addAndMakeVisible (panel);
                setSize (width, height);
                panel.setDevice (device.state, device.state.getChildWithName (ids::Outputs).getChildWithProperty (ids::index, 0),
                                 3, device.service, &clipboard);
            }

            void paint (juce::Graphics& g) override
            {
                g.fillAll (findColour (juce::ResizableWindow::backgroundColourId));
            }

            void resized() override   { panel.setBounds (getLocalBounds()); }

        private:
            const FixtureDevice device;
            EqClipboard clipboard;
            EqPanel panel;
        };

        const RegisteredSheet edited ("eq-panel", [] { return std::make_unique<EqPanelSheet> (false, 900, 420); });
        const RegisteredSheet calibrated ("eq-panel-calibrated", [] { return std::make_unique<EqPanelSheet> (true, 640, 420); });
        const RegisteredSheet window ("eq-window", [] { return std::make_unique<EqPanelSheet> (false, 640, 800, true); });
    }
}
