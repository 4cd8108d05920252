/*
 * Takes host events for one placed key or dial, keeps a reduced copy of its settings and passes
 * known events to virtual handlers, whose defaults mostly drive the key, dial and dial press
 * widgets. When an event brings changed settings, settingsChanged runs before the event's own
 * handler, so the handler already sees the new ones. Derived actions also get helpers here that
 * read numbers, answer the property inspector's list requests, and render and send key pictures.
 */
#include "streamdeck_plugin/actions/ESDWidgetAction.h"

#include <utility>

// The widgets are built from env, not from the environment member, which is declared after them
// and is not constructed yet at that point. dialPress is handed dial, so dial must stay declared
// before it.
ESDWidgetAction::ESDWidgetAction (ESDConnection& connection, juce::String actionId, juce::String context,
                                  const ActionEnvironment& env)
    : ESDAction (connection, std::move (actionId), std::move (context)),
      key (*this, env.timers),
      dial (*this, env.timers, env.packageFolder),
      dialPress (*this, dial, env.timers),
      environment (env)
{
}

ESDWidgetAction::~ESDWidgetAction() = default;

void ESDWidgetAction::handleHostEvent (const ESDHostEvent& event)
{
    // Returns before the settings are compared, so an inspector message cannot change the held
    // settings.
    if (event.event == "sendToPlugin")
    {
        propertyInspectorMessage (event.payload);
        return;
    }

    if (event.event == "willAppear" || event.event == "keyUp")
        forgetSentState();

    // Compared as text because two vars holding objects are equal only when they share the same
    // object, and heldSettings makes a new one each time. Void settings print differently from an
    // empty object, so the first event to get here runs settingsChanged even if it brings no
    // settings.
    if (auto held = heldSettings (event.settings); juce::JSON::toString (held, true) != juce::JSON::toString (settings, true))
    {
        const auto old = std::exchange (settings, std::move (held));
        settingsChanged (old, settings);
    }

    const auto& name = event.event;

    if (name == "keyDown")                 keyPressed();
    else if (name == "keyUp")              keyReleased();
    else if (name == "dialDown")           dialPressed();
    // Hosts send "dialUp"; older ones named it "dialRelease".
    else if (name == "dialUp" || name == "dialRelease")  dialReleased();
    else if (name == "dialRotate")         dialTurned (event.ticks, event.pressed);
    else if (name == "touchTap")           touchTapped (event.hold);
    else if (name == "willAppear")         appeared();
    else if (name == "willDisappear")      disappeared();
}

juce::var ESDWidgetAction::heldSettings (const juce::var& settings)
{
    auto* held = new juce::DynamicObject();
    juce::var result (held);

    for (const auto* name : ESDHostEvent::settingsMembersRead)
    {
        const auto& value = settings[name];

        // A text of 64 characters is kept, one of 65 is dropped whole rather than shortened.
        // Arrays, objects and missing members are left out too, so reading them later gives void.
        if (value.isString() ? value.toString().length() <= maxHeldTextLength : (value.isInt() || value.isInt64() || value.isDouble() || value.isBool()))
            held->setProperty (name, value);
    }

    return result;
}

void ESDWidgetAction::settingsChanged (const juce::var&, const juce::var&) {}
void ESDWidgetAction::disappeared() {}
void ESDWidgetAction::touchTapped (bool) {}
void ESDWidgetAction::propertyInspectorMessage (const juce::var&) {}

void ESDWidgetAction::appeared()
{
    key.refresh();
    dialPress.refresh();
    dial.refresh();
}

void ESDWidgetAction::keyPressed()                  { key.press(); }
void ESDWidgetAction::keyReleased()                 { key.release(); }
void ESDWidgetAction::dialPressed()                 { dialPress.press(); }
void ESDWidgetAction::dialReleased()                { dialPress.release(); }
void ESDWidgetAction::dialTurned (int ticks, bool)  { dial.rotate (ticks); }

void ESDWidgetAction::carryOutPendingMoves()
{
    key.handleUpdateNowIfNeeded();
    dialPress.handleUpdateNowIfNeeded();
    dial.handleUpdateNowIfNeeded();
}

void ESDWidgetAction::setKeyImage (const juce::String& image, int state)
{
    setImage (image, state);
}

void ESDWidgetAction::setAvailable (bool available)
{
    key.setAvailable (available);

    if (available)
        return;

    // Sent after the key widget's own change and for all states, so it does not matter which state
    // the key is in.
    setKeyImage ("imgs/key_icons/unavailable");

    if (dial.isBound())
        dial.showDeviceGone (ESDDialButton::normalBackground);
}

std::optional<int> ESDWidgetAction::readNumber (const juce::var& from, const char* name)
{
    const auto& value = from[name];

    if (! value.isString())
        return std::nullopt;

    const auto text = value.toString().trim();
    const auto digits = text.startsWithChar ('-') || text.startsWithChar ('+') ? text.substring (1) : text;

    // At most nine digits keep the result within an int: 999999999 fits, while a ten-digit number
    // may not. "-2" leaves "2" here and returns -2; an empty text, "-" and "1.5" return none.
    if (digits.isEmpty() || digits.length() > 9 || ! digits.containsOnly ("0123456789"))
        return std::nullopt;

    return text.getIntValue();
}

juce::var ESDWidgetAction::makeItem (const juce::String& label, int value)
{
    auto* item = new juce::DynamicObject();
    item->setProperty ("label", label);
    item->setProperty ("value", value);
    return juce::var (item);
}

void ESDWidgetAction::answerPropertyInspector (const juce::var& payload, const ItemLists& lists)
{
    const auto& event = payload["event"];
    const auto list = event.isString() ? lists.find (event.toString()) : lists.end();

    if (list == lists.end() || payload.getDynamicObject() == nullptr)
    {
        sendToPropertyInspector (payload);
        return;
    }

    // The items go into a copy, so the received payload stays as it was. The list function runs
    // only now, so the items reflect the moment of the request.
    auto reply = payload.getDynamicObject()->clone();
    reply->setProperty ("items", list->second());
    sendToPropertyInspector (juce::var (reply.get()));
}

std::unique_ptr<juce::XmlElement> ESDWidgetAction::loadIcon (const juce::String& path) const
{
    return streamdeck::loadSvgIcon (environment.packageFolder, path);
}

void ESDWidgetAction::drawKeyImages (const KeyIcon& icon, const juce::String& header, const juce::String& body, bool perState)
{
    showKeyImages (renderKeyImages (icon, header, body, perState));
}

std::vector<juce::String> ESDWidgetAction::renderKeyImages (const KeyIcon& icon, const juce::String& header,
                                                            const juce::String& body, bool perState)
{
    std::vector<juce::String> images;

    for (int state = 0; state < (perState ? 2 : 1); ++state)
    {
        const auto xml = icon (state);
        images.push_back (streamdeck::renderKeyImage (xml.get(), header, body));
    }

    return images;
}

void ESDWidgetAction::showKeyImages (const std::vector<juce::String>& images)
{
    // A single picture is sent with the default state -1, which means all states; two pictures go
    // to states 0 and 1.
    if (images.size() == 1)
    {
        setKeyImage (images.front());
        return;
    }

    for (size_t state = 0; state < images.size(); ++state)
        setKeyImage (images[state], (int) state);
}
