#include "device_server/models/common/RefusalNotice.h"

#include "shared/model/tree/TreeIds.h"

RefusalNotice::RefusalNotice()
    : clock ([] { return juce::Time::getMillisecondCounterHiRes(); })
{
}

void RefusalNotice::publishOn (juce::ValueTree deviceNode)
{
    device = std::move (deviceNode);
}

void RefusalNotice::setClock (Clock newClock)
{
    clock = std::move (newClock);
}

juce::String RefusalNotice::describe (const juce::String& deviceName, const Refusal& last, int refusals)
{
    const auto start = "The " + (deviceName.isNotEmpty() ? deviceName : juce::String ("device")) + " refused ";

    if (refusals > 1)
        return start + juce::String (refusals) + " changes; the last"
             + (last.isCommand ? " was " + last.name + "." : ", " + last.name + ", stays at " + last.held + ".");

    if (last.isCommand)
        return start + last.name + ".";

    return start + "the change of " + last.name + " to " + last.attempted + "; it stays at " + last.held + ".";
}

void RefusalNotice::changeRefused (const Refusal& refusal)
{
    const auto now = clock();
    const bool newRun = ! lastRefusal.has_value() || now - *lastRefusal >= runGapMs;
    lastRefusal = now;

    if (newRun)
    {
        ++runs;
        refusalsInRun = 0;
    }

    ++refusalsInRun;

    if (! device.isValid())
        return;

    device.setProperty (shared::treeIds::refusal, describe (device[shared::treeIds::name].toString(), refusal, refusalsInRun), nullptr);

    if (newRun)
        device.setProperty (shared::treeIds::refusalNumber, runs, nullptr);
}
