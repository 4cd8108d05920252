#pragma once

#include "control_app/panels/mixer/MixerComponent.h"
#include "control_app/shell/TavraMenuBarModel.h"
#include "control_app/shell/TeskWindow.h"

/** The mixer window ("MIXER"): the MixerComponent with its own menu bar. Hiding or showing a channel group
    changes the window's width, animated, so that the visible slots fit; the window's maximum width follows
    (for a narrower window only once the animation has ended).

        auto window = std::make_unique<MixerWindow> (state, onClose, commandManager, meterClient);
        window->setMixer (deviceState.getChildWithName ("Mixer"), deviceState.getChildWithName ("Inputs"), service);

    Made by the window manager for "MixerWindow". Message thread only.
*/
class MixerWindow : public UI::TeskWindow,
                    public juce::Timer
{
public:
    MixerWindow (juce::ValueTree stateNode, std::function<void()> onClose, juce::ApplicationCommandManager& commandManager,
                 shared::MeterClient& meterClient);
    ~MixerWindow() override;

    /** Binds the mixer; a window too narrow to show any slot takes the width its visible slots need, as
        far as the display holds it, moving left so that the whole of it fits.
    */
    void setMixer (const juce::ValueTree& mixer, const juce::ValueTree& inputs, shared::ValueModelServicePtr service);
    void setMasterInput (const juce::ValueTree& masterInput, shared::ValueModelServicePtr service);
    void setOutputs (const juce::ValueTree& outputs, shared::ValueModelServicePtr service);

    /** "Navigation" gets the input-controls command. */
    void addMenuItems (const juce::String& menuName, juce::PopupMenu& menu) override;

    /** Asks for a content width: the window's width goes there (animated, kept on its display) and its
        maximum becomes the width plus the frame.
    */
    void setContentWidth (int width, bool animate);

    /** Lowers the maximum width once the window has stopped shrinking. */
    void timerCallback() override;

    /** The window's frame as the platform reports it; none where there is no window manager or no peer. */
    juce::BorderSize<int> getFrame();

    MixerComponent& getMixerComponent() noexcept      { return *content; }
    TavraMenuBarModel& getMenuModel() noexcept        { return menuModel; }
    juce::ComponentAnimator& getAnimator() noexcept   { return animator; }
    int getLastRequestedWidth() const noexcept        { return lastRequestedWidth; }

    static constexpr int minimumWidth = MixerComponent::sectionsWidth, minimumHeight = 750;
    static constexpr int initialContentWidth = 1200, initialContentHeight = 623;
    static constexpr int animationMs = 800, settleTickMs = 20;

    /** What a first opening leaves free of its display's width. */
    static constexpr double spareShareOfDisplay = 0.05;

private:
    /** The width, less what would pass the right edge of the window's display. */
    int getWidthOnDisplay (int width) const;

    /** The width as far as the display's usable area holds it, moved left as far as it must to fit. */
    juce::Rectangle<int> getWidenedBounds (int width);

    TavraMenuBarModel menuModel;
    std::unique_ptr<MixerComponent> content;
    int lastRequestedWidth = -1;
    juce::ComponentAnimator animator;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MixerWindow)
};
