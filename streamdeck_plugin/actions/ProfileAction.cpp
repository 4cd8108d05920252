#include "streamdeck_plugin/actions/ProfileAction.h"

ProfileAction::ProfileAction (ESDConnection& connection, juce::String actionId, juce::String context,
                              const ActionEnvironment& environment, ProfileActionContainer& c)
    : ConfigurableAction (connection, std::move (actionId), std::move (context), environment), container (c)
{
    key.setWriter ([this]
    {
        const auto profile = readNumber (settings, "profile");

        if (! profile)
            return;

        // The press lit the key; a recall that cannot happen must not leave it lit, and says so as the
        // host says a key cannot act.
        if (! container.selectSlot (*profile - 1))
        {
            key.setValue (container.getCurrentSlot() == *profile - 1);
            showAlert();
        }
    });
}

ProfileAction::~ProfileAction()
{
    container.removeAction (*this);
}

void ProfileAction::propertyInspectorMessage (const juce::var& payload)
{
    answerPropertyInspector (payload, { { "get_profile", [this] { return container.listProfiles(); } } });
}

void ProfileAction::applySettings (const juce::var& newSettings)
{
    if (const auto profile = readNumber (newSettings, "profile"))
    {
        // Registered first: the key shows whether its slot is active once, not state 0 on the way.
        container.registerAction (*profile - 1, *this);
        key.setAvailable (true);
    }
}
