#pragma once

#include "streamdeck_plugin/host/ESDAction.h"
#include "streamdeck_plugin/host/ESDHostEvent.h"
#include "streamdeck_plugin/widgets/ESDDialButton.h"

#include <map>
#include <optional>
#include <vector>

/** What every action is built with besides its host connection: the widgets' timers and the package
    folder its pictures come from.
*/
struct ActionEnvironment
{
    WidgetTimerFactory timers = SleepingWidgetTimer::factory();
    juce::File packageFolder = streamdeck::getPackageFolder();
};

/** One placed key or dial with its three widgets: the key, the dial and the dial's press.

    handleHostEvent stores the event's settings as heldSettings (running settingsChanged when they differ) and then runs
    the event's operation. The base toggles nothing by itself: the factory binds the plain toggle keys
    (dim, mono, polarity, bypass) and the reference key; the other actions bind from their settings.
    Message thread only.
*/
class ESDWidgetAction : public ESDAction
{
public:
    ESDWidgetAction (ESDConnection& connection, juce::String actionId, juce::String context,
                     const ActionEnvironment& environment = {});
    ~ESDWidgetAction() override;

    void handleHostEvent (const ESDHostEvent& event);

    virtual void settingsChanged (const juce::var& oldSettings, const juce::var& newSettings);
    virtual void appeared();
    virtual void disappeared();
    virtual void keyPressed();
    virtual void keyReleased();
    virtual void dialPressed();
    virtual void dialReleased();
    virtual void dialTurned (int ticks, bool pressed);
    virtual void touchTapped (bool hold);
    virtual void propertyInspectorMessage (const juce::var& payload);

    /** Runs at once the writes of presses and turns that wait for the widgets' asynchronous update (or
        shows the alert where a widget is unavailable): before the action goes, so that none is lost.
    */
    void carryOutPendingMoves();

    /** A picture for one state of the key, or for all states when state < 0. */
    void setKeyImage (const juce::String& image, int state = -1);

    /** Unavailable: state 0 and the package's "unavailable" picture, on a bound dial's screen too;
        available: the key shows its value.
    */
    void setAvailable (bool available);

    /** The settings as an action holds them: only the members the actions read ("item", "action", "step",
        "profile"), each a number or a short text. A key's settings may be up to a host message long, and
        whatever else a host or inspector keeps there changes nothing the plug-in does.
    */
    static juce::var heldSettings (const juce::var& settings);

    /** The longest text a held settings member keeps. */
    static constexpr int maxHeldTextLength = 64;

    const juce::var& getSettings() const noexcept   { return settings; }
    const juce::File& getPackageFolder() const noexcept  { return environment.packageFolder; }

    /** A settings member holding a decimal integer as text ("1", "-2"); none for anything else. */
    static std::optional<int> readNumber (const juce::var& settings, const char* name);

    static juce::var makeItem (const juce::String& label, int value);

    ESDButton key;
    ESDDial dial;
    ESDDialButton dialPress;

protected:
    using ItemLists = std::map<juce::String, std::function<juce::Array<juce::var>()>>;

    /** Sends back the request with "items" when its "event" names one of the lists, else unchanged. */
    void answerPropertyInspector (const juce::var& payload, const ItemLists& lists);

    using KeyIcon = std::function<std::unique_ptr<juce::XmlElement> (int state)>;

    /** The key's pictures: the icon of each state (or one for all), with header and body texts. */
    void drawKeyImages (const KeyIcon& icon, const juce::String& header, const juce::String& body, bool perState);

    /** The pictures drawKeyImages sends, as data URLs: one for all states, or one for each. */
    static std::vector<juce::String> renderKeyImages (const KeyIcon& icon, const juce::String& header,
                                                      const juce::String& body, bool perState);

    /** Sends pictures of renderKeyImages. */
    void showKeyImages (const std::vector<juce::String>& images);

    std::unique_ptr<juce::XmlElement> loadIcon (const juce::String& path) const;

    juce::var settings;
    ActionEnvironment environment;
};
