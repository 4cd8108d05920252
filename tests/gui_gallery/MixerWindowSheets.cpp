// The mixer window's content bound to the fixture device at the window's usual height and wide enough for
// two channel slots, with the cue mix A expanded, a few controls switched on and fixed meter levels; and
// as a first opening shows it on a display 1280 wide (whole slots, a twentieth of the display to spare),
// the main mix expanded.

#include "FixtureSheet.h"
#include "RegisteredSheet.h"

#include "control_app/panels/mixer/MixerComponent.h"
#include "control_app/shell/ProductArtwork.h"
#include "shared/model/tree/TreeIds.h"
#include "shared/model/tree/TreeQuery.h"
#include "tests/support/control_app/FixtureDeviceTree.h"
#include "tests/support/control_app/MeterTestSupport.h"

namespace tavra::test::gallery
{
    namespace
    {
        namespace ids = shared::treeIds;

        // Builds the array that the meterValuesChanged() calls below take by pointer; the callers
        // keep it in a named variable so that there is an address to pass.
        juce::Array<juce::var> levelsOf (std::initializer_list<int> values)
        {
            juce::Array<juce::var> array;

            for (auto v : values)
                array.add (v);

            return array;
        }

        class BoundMixer : public juce::Component
        {
        public:
            // Values go into the device's trees first, then the component is bound to them, then
            // panels and levels are set. The size comes last, so that the layout it triggers sees
            // the finished state.
            BoundMixer() : device (loadFixtureDevice())
            {
                // A ValueTree is a handle to a shared node, so what is set through these variables
                // lands in the device's own tree.
                const auto mixer = device.state.getChildWithName (ids::Mixer);
                const auto outputs = device.state.getChildWithName (ids::Outputs);
                const auto masterInput = device.state.getChildWithName (ids::RoomCorrection).getChildWithName (ids::MasterInput);

                // Children are taken by position here, so the fixture's order decides which mixes
                // and which output change.
                FixtureSheet::setValue (mixer.getChild (1), "Vol", -12.0);
                FixtureSheet::setValue (mixer.getChild (2), "Mute", 1);
                FixtureSheet::setValue (outputs.getChild (0), "Vol", -20.0);
                FixtureSheet::setValue (outputs.getChild (0), "Dim", 1);
                FixtureSheet::setValue (masterInput, "mono", 1);

                mixerComponent.setMixer (mixer, device.state.getChildWithName (ids::Inputs), device.service);
                mixerComponent.setOutputs (outputs, device.service);
                mixerComponent.setMasterInput (masterInput, device.service);
                // Panel 1, counted from 0, is the one whose content is stepped further down.
                mixerComponent.getMaster().expandPanel (1, false);
                // The optical inputs hidden, as a user often has them.
                mixerComponent.getMonitoring().getVisibilityButton (MonitoringComponent::optical).setToggleState (false, juce::dontSendNotification);
                // The button was switched without notifying its listeners, so the slots are hidden
                // by a call of their own; both are needed to keep button and slots in step.
                mixerComponent.getChannelStrips().setSlotsVisible (MonitoringComponent::optical, false);

                const auto mixLevels = levelsOf ({ 0, 0, 52000, 47000, 0, 0 });
                mixerComponent.getMaster().meterValuesChanged (&mixLevels);
                const auto stripLevels = levelsOf ({ 52000, 30000, 0, 0, 40000, 20000 });
                mixerComponent.getChannelStrips().meterValuesChanged (&stripLevels);

                auto& content = *mixerComponent.getMaster().getMixContent (1);

                // The levels are handed over by now; 12 frames by hand move the meters without a
                // timer.
                for (auto* meter : { &content.getLeftMeter(), &content.getRightMeter() })
                    stepFrames (*meter, 12);

                for (int tick = 0; tick < 20; ++tick)
                {
                    // A sawtooth from 20000 to 29000 in steps of 1500, repeated every 7 ticks; the
                    // 20 ticks end at 20000 + 1500 * 5 = 27500.
                    content.getHistoryMeter().addValue ((float) (20000 + 1500 * (tick % 7)));
                    content.getHistoryMeter().timerCallback();
                }

                for (int i = 0; i < mixerComponent.getChannelStrips().getNumSlots(); ++i)
                    for (int s = 0; s < mixerComponent.getChannelStrips().getSlot (i)->getNumStrips(); ++s)
                        for (int m = 0; m < mixerComponent.getChannelStrips().getSlot (i)->getStrip (s)->getNumMeters(); ++m)
                            stepFrames (*mixerComponent.getChannelStrips().getSlot (i)->getStrip (s)->getMeter (m), 12);

                addAndMakeVisible (mixerComponent);
                // Room for the sections and two slots. setSize() calls resized(), which gives the
                // mixer component the full area.
                setSize (MixerComponent::sectionsWidth + 2 * ChannelStripContainer::slotWidth, 800);
            }

            void resized() override   { mixerComponent.setBounds (getLocalBounds()); }

        private:
            const FixtureDevice device;
            OfflineMeterClient meterClient;
            // Declared last: it is built from meterClient.client, and on destruction it goes
            // before the client and the device it is bound to.
            MixerComponent mixerComponent { meterClient.client, {}, ProductArtwork::wordmark };
        };

        const RegisteredSheet mixerWindow ("mixer-window", [] { return std::make_unique<BoundMixer>(); });

        /** The content as a first opening shows it: bound, nothing chosen, the main mix expanded. */
        class OpenedMixer : public juce::Component
        {
        public:
            // Binds the same trees as BoundMixer but sets no values, levels or expanded panel, so
            // what shows is the component's own starting state.
            OpenedMixer() : device (loadFixtureDevice())
            {
                const auto masterInput = device.state.getChildWithName (ids::RoomCorrection).getChildWithName (ids::MasterInput);
                mixerComponent.setMixer (device.state.getChildWithName (ids::Mixer), device.state.getChildWithName (ids::Inputs), device.service);
                mixerComponent.setOutputs (device.state.getChildWithName (ids::Outputs), device.service);
                mixerComponent.setMasterInput (masterInput, device.service);
                addAndMakeVisible (mixerComponent);
                // 1280 / 20 = 64 is kept free, so the slots are asked to fit within 1216.
                setSize (mixerComponent.getWidthOfWholeSlotsWithin (1280 - 1280 / 20), 750);
            }

            void resized() override   { mixerComponent.setBounds (getLocalBounds()); }

        private:
            // Same member order as in BoundMixer, for the same reason: the component goes first on
            // destruction.
            const FixtureDevice device;
            OfflineMeterClient meterClient;
            MixerComponent mixerComponent { meterClient.client, {}, ProductArtwork::wordmark };
        };

        const RegisteredSheet mixerOpened ("mixer-window-opened", [] { return std::make_unique<OpenedMixer>(); });
    }
}
