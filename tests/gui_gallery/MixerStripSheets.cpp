// The mixer's channel strips: the container bound to the fixture device's first mix in a mixer window of its
// smallest height, with the optical inputs hidden (as a user often has them), the input controls shown, the
// first DAW pair stereo-linked, a few controls switched on and fixed meter levels.

#include "RegisteredSheet.h"

#include "control_app/panels/mixer/ChannelStripContainer.h"
#include "shared/model/tree/TreeIds.h"
#include "shared/model/tree/TreeQuery.h"
#include "tests/support/control_app/FixtureDeviceTree.h"
#include "tests/support/control_app/MeterTestSupport.h"
#include "tests/support/control_app/FixtureQueries.h"

namespace tavra::test::gallery
{
    namespace
    {
        namespace ids = shared::treeIds;

        class BoundStrips : public juce::Component
        {
        public:
            BoundStrips() : device (loadFixtureDevice())
            {
                const auto mixer = device.state.getChildWithName (ids::Mixer);
                const auto inputs = device.state.getChildWithName (ids::Inputs);
                const auto mix = mixer.getChild (0);
                const auto mic = mix.getChildWithProperty (ids::name, "Mic 1/Mic 2");
                const auto daw = mix.getChildWithProperty (ids::name, "DAW 1/2");

                setValue (mic.getChild (1), "Vol", -12.0);
                setValue (mic.getChild (1), "Pan", -60.0);
                setValue (mic.getChild (2), "Vol", -30.0);
                setValue (mic.getChild (2), "Solo", 1);
                setValue (inputs.getChildWithProperty (ids::index, 0), "48V", 1);
                setValue (inputs.getChildWithProperty (ids::index, 0), "G", 24.0);
                setValue (inputs.getChildWithProperty (ids::index, 1), "boost", 1);
                setValue (daw, "StereoLink", 1);
                setValue (mix.getChildWithProperty (ids::name, "DAW 3/4"), "Mute", 1);

                container.setMixer (mixer, inputs, device.service);
                container.toggleInputControls();   // no slots yet: the mix shows them at once
                container.selectMix (0);
                container.setSlotsVisible (2, false);

                juce::Array<juce::var> levels;

                for (auto level : { 52000, 30000, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 65535, 61000, 8000, 12000 })
                    levels.add (level);

                container.meterValuesChanged (&levels);

                for (int i = 0; i < container.getNumSlots(); ++i)
                    for (int s = 0; s < container.getSlot (i)->getNumStrips(); ++s)
                        for (int m = 0; m < container.getSlot (i)->getStrip (s)->getNumMeters(); ++m)
                            stepFrames (*container.getSlot (i)->getStrip (s)->getMeter (m), 12);

                addAndMakeVisible (container);
                setSize (container.getRequiredWidth(), 720);
            }

            void resized() override   { container.setBounds (getLocalBounds()); }

        private:
            const FixtureDevice device;
            OfflineMeterClient meterClient;
            ChannelStripContainer container { meterClient.client };
        };

        const RegisteredSheet mixerStrips ("mixer-strips", [] { return std::make_unique<BoundStrips>(); });
    }
}
