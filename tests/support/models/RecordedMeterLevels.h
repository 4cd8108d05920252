#pragma once

#include "shared/model/devices/MeterClient.h"

namespace tavra::test
{
    /** The levels one meter group of a device delivers to a meter client, kept while it is listening. */
    class RecordedMeterLevels : private shared::MeterClient::Listener
    {
    public:
        RecordedMeterLevels (shared::MeterClient& c, juce::int64 serverNodeUid, juce::int32 key, juce::int32 group)
            : client (c)
        {
            nodeUid = serverNodeUid;
            deviceKey = key;
            groupIndex = group;
            client.addListener (this);
        }

        ~RecordedMeterLevels() override   { client.removeListener (this); }

        bool isEmpty() const              { return received.isEmpty(); }

        /** The first levels received, as JSON ("[100, 200]"). */
        juce::String first() const        { return juce::JSON::toString (received[0], true); }

    private:
        void meterValuesChanged (const juce::Array<juce::var>* values) override
        {
            if (values != nullptr)
                received.add (juce::var (*values));
        }

        shared::MeterClient& client;
        juce::Array<juce::var> received;
    };
}
