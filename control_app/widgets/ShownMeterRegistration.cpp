/*
 * Lets the component's visibility and peer changes drive one comparison, update(), which adds the
 * listener to the client or removes it; the constructor runs it once so that the first state needs
 * no event.
 */
#include "control_app/widgets/ShownMeterRegistration.h"

ShownMeterRegistration::ShownMeterRegistration (juce::Component& component, shared::MeterClient& meterClient,
                                                shared::MeterClient::Listener& meterListener)
    : juce::ComponentMovementWatcher (&component),
      shown (component),
      client (meterClient),
      listener (meterListener)
{
    update();
}

ShownMeterRegistration::~ShownMeterRegistration()
{
    client.removeListener (&listener);
}

bool ShownMeterRegistration::canBeSeen() const
{
    return shown.getPeer() == nullptr || shown.isShowing();
}

void ShownMeterRegistration::update()
{
    const auto wanted = canBeSeen();

    // A callback may come without a change of state, so the client is told of changes only: hidden
    // to hidden ends here.
    if (wanted == registered)
        return;

    registered = wanted;

    if (wanted)
        client.addListener (&listener);
    else
        client.removeListener (&listener);
}
