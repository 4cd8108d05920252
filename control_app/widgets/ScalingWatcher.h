#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <optional>

/** Notices when a window moves to a display of another scale factor, so that images rendered for the
    old scale can be rendered again. Listeners may be added and removed from other code while a
    notification runs; they remove themselves before they are destroyed.

    @code
    ScalingWatcher watcher (window, [&] (float scale) { lookAndFeel.setRenderScale (scale); });
    @endcode
*/
class ScalingWatcher : public juce::ComponentListener
{
public:
    struct Listener
    {
        virtual ~Listener() = default;
        virtual void scalingChanged (juce::Component& watched, const float& newScale) = 0;
    };

    /** The scale factor of the display at a point in desktop coordinates; nothing where no display is found. */
    using ScaleLookup = std::function<std::optional<float> (juce::Point<int>)>;

    ScalingWatcher (juce::Component& watched, std::function<void (float)> onScaleChanged,
                    ScaleLookup scaleAt = getDesktopScaleAt);
    ~ScalingWatcher() override;

    void addListener (Listener* listener);
    void removeListener (Listener* listener);

    /** The scale of the display the window was last found on; 1 until it moves. */
    float getCurrentScale() const noexcept;

    void componentMovedOrResized (juce::Component& component, bool wasMoved, bool wasResized) override;

    /** The desktop's display for the point (the framework's nearest one). */
    static std::optional<float> getDesktopScaleAt (juce::Point<int> point);

private:
    juce::Component& watched;
    std::function<void (float)> onScaleChanged;
    ScaleLookup scaleAt;
    float currentScale = 1.0f;
    juce::ListenerList<Listener, juce::Array<Listener*, juce::CriticalSection>> listeners;

    JUCE_DECLARE_NON_COPYABLE (ScalingWatcher)
};
