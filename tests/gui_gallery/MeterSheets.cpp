// The meters: the main window's meter bridge and the metering window's content bound to the fixture
// device with fixed levels, and each kind of meter at a few levels.

#include "GallerySheet.h"
#include "RegisteredSheet.h"

#include "control_app/widgets/meters/ExtendedMeterComponent.h"
#include "control_app/panels/meters/MeterBridge.h"
#include "control_app/widgets/meters/MeterComponent.h"
#include "control_app/widgets/meters/MeterTimeLineComponent.h"
#include "control_app/widgets/meters/MixerWindowMeterComponent.h"
#include "control_app/shell/TeskWindowContent.h"
#include "shared/model/devices/MeterClient.h"
#include "shared/network/controller/NetworkController.h"
#include "tests/support/control_app/FixtureDeviceTree.h"

namespace tavra::test::gallery
{
    namespace
    {
        // Levels from full scale down to silence, some above the top zone's line.
        const int fixedLevels[] { 65535, 60000, 52000, 40000, 30000, 20000, 12000, 8000,
                                  5000, 3000, 1500, 800, 300, 100, 10, 0 };

        // Runs 144 frames by hand, so what the picture shows does not hang on a running timer. Set
        // the level first: the frames are what bring the meter to it.
        void settle (BaseMeterComponent& meter)
        {
            // Enough frames to fall to any level and show its number.
            for (int frame = 0; frame < 12 * 12; ++frame)
                meter.stepFrame();
        }

        // Hands over 16 levels in one call, then settles each meter of the group. The group must
        // have its meters by now, since the loop asks it for their number.
        void feed (MeterGroupComponent& group)
        {
            juce::Array<juce::var> levels;

            for (auto level : fixedLevels)
                levels.add (level);

            group.meterValuesChanged (&levels);

            for (int i = 0; i < group.getNumMeters(); ++i)
                settle (group.getMeter (i));
        }

        /** A bridge bound to the fixture device, on a meter client whose controller never starts: the
            levels are handed to its group directly.
        */
        class BoundBridge : public juce::Component
        {
        public:
            // The order matters: the frame exists before setSize(), which calls resized() at once,
            // and the meters are set before one is highlighted and the group is fed.
            BoundBridge (bool extended, int width, int height)
                : device (loadFixtureDevice())
            {
                auto content = std::make_unique<MeterBridge> (meterClient, extended);
                // Kept before the move below empties content; the pointer stays good because
                // ownership moves but the bridge does not.
                bridge = content.get();

                // Extended, the frame is a window content that takes the bridge; otherwise the
                // bridge itself is the frame.
                if (extended)
                    frame = std::make_unique<TeskWindowContent> ("METERING", std::move (content));
                else
                    frame = std::move (content);

                addAndMakeVisible (*frame);
                setSize (width, height);
                bridge->setMeters (device.device.getChildWithName ("Meters"));

                if (! extended)
                    bridge->highlightMeter (2, juce::Colour (0xff3fa9f5));

                feed (*bridge->getGroup());
            }

            ~BoundBridge() override
            {
                // Takes the bridge down while the meter client and device it was given still
                // exist. The member order gives the same, as frame is declared after them.
                frame.reset();
            }

            void resized() override   { frame->setBounds (getLocalBounds()); }

        private:
            const FixtureDevice device;
            // Declared before meterClient, which is built from it, and so destroyed after it.
            maronel::network::NetworkController controller { {}, { 1, maronel::network::NodeType::ControlClient, "gallery" } };
            shared::MeterClient meterClient { controller };
            std::unique_ptr<juce::Component> frame;
            MeterBridge* bridge = nullptr;
        };

        const RegisteredSheet meterBridge ("meter-bridge", []
        {
            return std::make_unique<BoundBridge> (false, 1000, 240);
        });

        const RegisteredSheet meteringWindow ("metering-window", []
        {
            return std::make_unique<BoundBridge> (true, 1100, 560);
        });

        const RegisteredSheet meters ("meters", []
        {
            auto sheet = std::make_unique<GallerySheet> (900);
            const double levels[] { -128.0, -40.0, -10.0, -4.0, 0.0 };

            for (auto db : levels)
            {
                // The sheet takes ownership and returns a reference, so the meter can still be set
                // up after it is added.
                auto& meter = sheet->add (std::make_unique<MeterComponent> ("L", 0), 40, 220);
                meter.setTargetDb (db);
                settle (meter);
            }

            // Counts by index since the first meter differs: it is labelled LFE, has the flag set
            // and is 110 wide where the others are 55.
            for (size_t i = 0; i < std::size (levels); ++i)
            {
                auto& meter = sheet->add (std::make_unique<ExtendedMeterComponent> (i == 0 ? "LFE" : "C", (int) i, i == 0), i == 0 ? 110 : 55, 320);
                meter.setTargetDb (levels[i]);
                settle (meter);
            }

            sheet->newRow();

            for (auto db : levels)
            {
                auto& meter = sheet->add (std::make_unique<MixerWindowMeterComponent> ("DAW 1", 0), 50, 160);
                meter.setTargetDb (db);
                settle (meter);
            }

            auto& history = sheet->add (std::make_unique<MeterTimeLineComponent>(), 300, 80);

            for (int tick = 0; tick < 80; ++tick)
            {
                // Each level lasts 3 ticks, so the 16 levels take 48 ticks and then start over;
                // ticks 78 and 79 use 26 % 16 = 10, the level 1500.
                history.addValue ((float) fixedLevels[(tick / 3) % (int) std::size (fixedLevels)]);
                // Called by hand, once per value, in place of a running timer.
                history.timerCallback();
            }

            return sheet;
        });
    }
}
