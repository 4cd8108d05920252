/*
 * Speaks a connected device's parameter values through the screen reader. Binding a device drops
 * the previous handlers and makes one for each listed parameter it finds; a handler's listener
 * turns the new value into text and announces it through the single shared instance. Controls are
 * then registered against a handler by parameter name and position, which keeps button and slider
 * handlers quiet while their control has the focus. Registration therefore has to follow binding.
 */
#include "control_app/widgets/AccessibilityModelAnnouncer.h"

#include "shared/model/tree/TreeIds.h"
#include "shared/model/tree/TreeQuery.h"
#include "control_app/widgets/ShownUnit.h"

#include <cstdio>

namespace ids = shared::treeIds;

namespace
{
    /** Speaks the name of the profile in the slot the current-profile parameter names. */
    class CurrentProfileHandler : public AccessibilityModelAnnouncer::Handler
    {
    public:
        // The lambda holds its own handle to the profiles tree, which refers to the same live
        // data, so a renamed profile is spoken with its new name at the next change. This handler
        // announces directly, without the focus test the button and slider handlers use.
        CurrentProfileHandler (const juce::ValueTree& profiles, const juce::ValueTree& parameterNode)
        {
            listener = std::make_unique<shared::PropertyListener> (parameterNode, ids::value, [profiles] (const juce::var& value)
            {
                // The value is matched against each profile's index property, not its position
                // among the children. When no name is found for it, nothing is spoken.
                const auto profile = profiles.getChildWithProperty (ids::index, (int) value);
                const auto name = findParameterNode (profile, ids::name.toString());

                if (name.isValid())
                    AccessibilityModelAnnouncer::getInstance().announce (name[ids::value].toString() + ", selected");
            }, true);
        }
    };
}

//==============================================================================
juce::ValueTree findParameterNode (juce::ValueTree tree, const juce::String& name)
{
    return shared::tree::findParameter (tree, name, shared::tree::Match::last);
}

//==============================================================================
AccessibilityModelAnnouncer::Handler::~Handler() = default;

// Focus on a child of the control counts too, since hasFocus is asked with true. Without a
// registered control, or with one that has no accessibility handler, the text is spoken.
void AccessibilityModelAnnouncer::Handler::announceUnlessFocused (const juce::String& text) const
{
    if (auto* control = component.getComponent())
        if (auto* handler = control->getAccessibilityHandler(); handler != nullptr && handler->hasFocus (true))
            return;

    getInstance().announce (text);
}

AccessibilityModelAnnouncer::ButtonHandler::ButtonHandler (const juce::String& label, const juce::ValueTree& parameterNode)
{
    const auto suffix = ", " + label + ", button";

    // With the label "Mic 1 Phantom", a value of 1 is spoken as "On, Mic 1 Phantom, button".
    // Capturing this relies on the listener belonging to the handler and ending with it.
    listener = std::make_unique<shared::PropertyListener> (parameterNode, ids::value, [this, suffix] (const juce::var& value)
    {
        announceUnlessFocused (((bool) value ? "On" : "Off") + suffix);
    }, true);
}

AccessibilityModelAnnouncer::SliderHandler::SliderHandler (const juce::String& label, const juce::ValueTree& parameterNode,
                                                           std::shared_ptr<shared::ValueModelService> service)
{
    const auto key = parameterNode[ids::key];

    // A node without a key gets no listener, so its handler stays silent, yet bindDevice still
    // files it and it keeps its position in the list.
    if (key.isVoid())
        return;

    // A key the service does not know still leaves the number and the label worth saying.
    const auto model = service != nullptr ? service->getValueModel ((int) key) : nullptr;
    // The unit is looked up once, when the handler is made, and reused for each later value.
    const auto suffix = shownUnitOf (model.get()) + ", " + label + ", slider";

    listener = std::make_unique<shared::PropertyListener> (parameterNode, ids::value, [this, suffix] (const juce::var& value)
    {
        announceUnlessFocused (formatNumber ((double) value) + suffix);
    }, true);
}

juce::String AccessibilityModelAnnouncer::SliderHandler::formatNumber (double value)
{
    // %g keeps up to six significant digits and drops trailing zeros, so -20.0 reads "-20" and
    // -12.25 stays "-12.25". Its longest results fit well within 32 characters.
    char text[32];
    std::snprintf (text, sizeof (text), "%g", value);
    return text;
}

//==============================================================================
AccessibilityModelAnnouncer& AccessibilityModelAnnouncer::getInstance()
{
    static AccessibilityModelAnnouncer instance;
    return instance;
}

AccessibilityModelAnnouncer::AccessibilityModelAnnouncer()
{
    setComponentID ("AccessibilityModelAnnouncer");
    setInterceptsMouseClicks (false, false);
}

AccessibilityModelAnnouncer::~AccessibilityModelAnnouncer() = default;

std::unique_ptr<juce::AccessibilityHandler> AccessibilityModelAnnouncer::createAccessibilityHandler()
{
    // The component itself stays out of the accessibility tree; announcements are posted by a
    // static call that needs no visible element.
    return createIgnoredAccessibilityHandler (*this);
}

void AccessibilityModelAnnouncer::announce (const juce::String& text)
{
    juce::AccessibilityHandler::postAnnouncement (text, juce::AccessibilityHandler::AnnouncementPriority::high);

    if (sink != nullptr)
        sink (text);
}

void AccessibilityModelAnnouncer::addHandler (const juce::String& name, std::unique_ptr<Handler> handler)
{
    // Handlers under one name keep the order they were added in, and that position is the index
    // registerComponent takes.
    handlers[name].push_back (std::move (handler));
}

void AccessibilityModelAnnouncer::bindDevice (juce::ValueTree device, std::shared_ptr<shared::ValueModelService> service)
{
    // A device without a State child, or an invalid tree, ends here: nothing is spoken and the
    // earlier handlers are kept.
    const auto state = device.getChildWithName (ids::State);

    if (! state.isValid())
        return;

    // Clearing ends the old listeners before the new ones speak. It also forgets the registered
    // controls, so they have to be registered again after each bind that gets this far.
    handlers.clear();
    announce (device.getProperty (ids::name, "UNKNOWN-DEVICE").toString() + " has been connected");

    // Each handler speaks its parameter's value as it is made, so the order below is the order heard.
    const auto master = state.getChildWithName (ids::Outputs).getChildWithProperty (ids::index, 0);
    const auto masterInput = state.getChildWithName (ids::RoomCorrection).getChildWithName (ids::MasterInput);

    // A parameter the device lacks adds no handler, so positions count only the nodes that were
    // found.
    const auto addButton = [this] (const juce::ValueTree& holder, const juce::String& name, const juce::String& label)
    {
        if (const auto node = findParameterNode (holder, name); node.isValid())
            addHandler (name, std::make_unique<ButtonHandler> (label, node));
    };

    const auto addSlider = [this, &service] (const juce::ValueTree& holder, const juce::String& name, const juce::String& label)
    {
        if (const auto node = findParameterNode (holder, name); node.isValid())
            addHandler (name, std::make_unique<SliderHandler> (label, node, service));
    };

    addSlider (master, "Vol", "Volume");
    addButton (master, "Mute", "Mute");
    addButton (master, "Dim", "Dim");
    addButton (masterInput, "mono", "Mono");
    addButton (masterInput, "plrty", "Polarity");

    const auto inputs = state.getChildWithName (ids::Inputs);

    // Both inputs share the names "G", "48V" and "instr". When both have them, Mic 1 is filed at
    // index 0 and Mic 2 at index 1.
    for (int index = 0; index < 2; ++index)
    {
        const auto input = inputs.getChildWithProperty (ids::index, index);
        const auto mic = "Mic " + juce::String (index + 1);
        addSlider (input, "G", mic + " Gain");
        addButton (input, "48V", mic + " Phantom");
        addButton (input, "instr", mic + " Instrument");
    }

    const auto profiles = state.getChildWithName (ids::Profiles);

    // The handler gets the whole profiles tree as well as the parameter, because the value only
    // points to a slot whose name has to be looked up.
    if (const auto current = findParameterNode (profiles, "CurProfile"); current.isValid())
        addHandler ("CurProfile", std::make_unique<CurrentProfileHandler> (profiles, current));
}

void AccessibilityModelAnnouncer::registerComponent (const juce::String& name, juce::Component* control, int index)
{
    const auto list = handlers.find (name);

    // An unknown name or an index outside the list is ignored without a report, which is also what
    // happens to a control registered before any device is bound. Registering again at the same
    // place replaces the control.
    if (list != handlers.end() && juce::isPositiveAndBelow (index, (int) list->second.size()))
        list->second[(size_t) index]->component = control;
}

int AccessibilityModelAnnouncer::getNumHandlers (const juce::String& name) const
{
    const auto list = handlers.find (name);
    return list != handlers.end() ? (int) list->second.size() : 0;
}
