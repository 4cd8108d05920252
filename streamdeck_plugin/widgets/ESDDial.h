#pragma once

#include "streamdeck_plugin/widgets/DialImageCache.h"
#include "streamdeck_plugin/widgets/SleepingWidgetTimer.h"
#include "streamdeck_plugin/widgets/VTWidget.h"

#include "shared/model/devices/UnansweredWrites.h"

/** An encoder's turning: steps the bound parameter by its value model's interval, within its range,
    and shows the value as an arc picture (made for every step when bound). Feedback is coalesced:
    at most one picture per 100 ms, the last value wins; the first change after a still period goes
    out at once.

    Each turn steps from the dial's own value: answers of the server to earlier turns that later ones
    have overtaken are not taken (shared::UnansweredWrites), and once the answers are due the dial
    shows what the tree holds.
*/
class ESDDial : public VTWidget
{
public:
    explicit ESDDial (ESDAction& owner,
                      const WidgetTimerFactory& timers = SleepingWidgetTimer::factory(),
                      juce::File packageFolder = streamdeck::getPackageFolder());
    ~ESDDial() override;

    /** Sends the picture of the current value at once ("willAppear"). */
    void refresh() override;

    /** Stores the value and sends its picture, now or when the period since the last one ends. */
    void setValue (const juce::var& newValue) override;

    void setParameter (juce::ValueTree param, std::shared_ptr<shared::ValueModelService> service) override;

    /** Sends the title when there is one, then binds. */
    void setParameter (juce::ValueTree param, std::shared_ptr<shared::ValueModelService> service, const juce::String& title);

    /** Sends the title picture as the layout's "header". */
    void sendHeader (const juce::String& title);

    /** A dial whose device is gone: it turns no more and its screen shows the "unavailable" picture on
        the background given, in place of the value (hosts draw an encoder's screen from the layout's
        items, never from the key image).
    */
    void showDeviceGone (const juce::String& background);

    /** Bound to a parameter with a value model (a volume on an encoder). */
    bool isBound() const noexcept           { return model != nullptr; }

    static constexpr const char* unavailablePicture = "imgs/key_icons/unavailable.svg";

    /** Turns by the host's ticks; false (and nothing done) when not available. */
    bool rotate (int ticks);

    /** The picture of the current value; empty when it has none (unbound, off the steps). */
    juce::String getCurrentImage()          { return images.find ((float) value); }

    /** The arc picture of the value with this dial's scale. */
    juce::String renderArcSvg (double x, juce::XmlElement* dialTemplate) const;

    streamdeck::DialScale getScale() const  { return { minimum, maximum, skew, units }; }
    float getInterval() const noexcept      { return interval; }
    const DialImageCache& getImageCache() const noexcept { return images; }

    static constexpr int feedbackPeriodMs = 100;

private:
    bool isOvertakenEcho (const juce::var& newValue) override;
    void settled();

    void sendImage();
    void showCurrentValue();

    float minimum = 0.0f, maximum = 0.0f, interval = 0.0f, skew = 1.0f;
    juce::String units, shownImage;
    bool dirty = false;
    double lastImageMs = -1.0e12;
    juce::File packageFolder;
    DialImageCache images;
    std::unique_ptr<WidgetTimer> timer, settleTimer;
    shared::UnansweredWrites unansweredWrites;
};
