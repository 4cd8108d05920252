#include "ControlFrameSheets.h"

#include "control_app/shell/ControlBar.h"
#include "shared/model/tree/TreeQuery.h"
#include "tests/support/control_app/FixtureDeviceTree.h"

namespace tavra::test::gallery
{
    namespace
    {
        // The main window's default width and the bar's height in it (a tenth of the window's 840).
        constexpr int mainWindowWidth = 1260;
        constexpr int controlBarHeight = 84;
        constexpr int contentBelowBar = 64;

        /** The main window's content, cut short: the control bar over an empty body. */
        class BarOverContent : public juce::Component
        {
        public:
            BarOverContent()        { addAndMakeVisible (bar); }

            void resized() override { bar.setBounds (getLocalBounds().removeFromTop (controlBarHeight)); }

            ControlBar bar;
        };

        /** The main window shows its content without a header: the bar, bound to the fixture device, is
            its top strip. Owns the device so that it outlives the bar's binding. */
        class ControlFrame : public juce::Component
        {
        public:
            explicit ControlFrame (bool bypassed) : device (loadFixtureDevice())
            {
                // The room correction's bypass, one level below "RoomCorrection".
                if (bypassed)
                    shared::tree::findChildParameter (device.state.getChildWithName ("RoomCorrection"), "byps").setProperty ("value", 1, nullptr);

                content.bar.setDevice (device.state, device.service);
                addAndMakeVisible (content);
                setSize (mainWindowWidth, controlBarHeight + contentBelowBar);
            }

            void paint (juce::Graphics& g) override
            {
                g.fillAll (findColour (juce::ResizableWindow::backgroundColourId));
            }

            void resized() override { content.setBounds (getLocalBounds()); }

        private:
            const FixtureDevice device;
            BarOverContent content;
        };
    }

    std::unique_ptr<juce::Component> controlFrameSheet (bool bypassed)
    {
        return std::make_unique<ControlFrame> (bypassed);
    }
}
