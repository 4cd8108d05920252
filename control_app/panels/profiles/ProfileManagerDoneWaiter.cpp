/*
 * Runs a stored action once when a device parameter rises above 0: start() arms the wait and
 * heard() uses it up, so later changes do nothing until the next start().
 */
#include "control_app/panels/profiles/ProfileManagerDoneWaiter.h"

#include "control_app/widgets/ParameterNames.h"
#include "shared/model/tree/TreeIds.h"
#include "shared/model/tree/TreeQuery.h"

namespace ids = shared::treeIds;

bool ProfileManagerDoneWaiter::start (const juce::ValueTree& profiles, std::function<void()> then)
{
    cancel();
    auto done = shared::tree::findChildParameter (profiles, parameterNames::profileManagerDone);

    if (! done.isValid())
        return false;

    // Zeroed before the listener is made, so that a value left above 0 by an earlier operation
    // does not run the action.
    done.setProperty (ids::value, 0, nullptr);
    action = std::move (then);
    listener = std::make_unique<shared::PropertyListener> (done, ids::value, [this] (const juce::var& v) { heard (v); }, true);
    return true;
}

void ProfileManagerDoneWaiter::cancel()
{
    action = nullptr;
    listener.reset();

    // An action that calls start() or cancel() is still inside the parked listener's callback, so
    // that listener must survive here.
    if (! running)
        finished.reset();
}

void ProfileManagerDoneWaiter::heard (const juce::var& value)
{
    if (action == nullptr || (int) value <= 0)
        return;

    // The listener running this cannot delete itself; it is parked until the next start.
    auto run = std::move (action);
    // A moved-from std::function may still hold something, and isWaiting() needs it empty.
    action = nullptr;
    finished = std::move (listener);
    const juce::ScopedValueSetter<bool> inCallback (running, true);
    run();
}
