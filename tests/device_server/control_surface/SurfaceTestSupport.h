#pragma once

#include "device_server/control_surface/ExProcessor.h"
#include "device_server/control_surface/KnobTableQueue.h"

#include "tests/support/MessageLoop.h"
#include "tests/support/eucon/FakeEuCon.h"
#include "tests/support/models/ValueModelTrees.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

namespace tavra::test
{
    namespace fake = tavra::test::eucon;

    /** A processor whose surface events go where the test says, remembering the thread they came on. */
    class TestProcessor : public ExProcessor
    {
    public:
        using Route = std::function<void (int controlId, int memberId, int primitiveIndex, uint16_t value)>;

        explicit TestProcessor (std::shared_ptr<shared::ValueModelService> service) : ExProcessor (std::move (service)) {}
        ~TestProcessor() override   { setReceivingSurfaceEvents (false); }

        /** Routes events from now on; set before the processor receives. */
        void receive (Route r)
        {
            route = std::move (r);
            setReceivingSurfaceEvents (true);
        }

        void onPrimitive (int eventCode, int controlId, int memberId, int primitiveIndex, uint16_t value) override
        {
            lastEventThread = std::this_thread::get_id();
            ++events;

            if (eventCode == tavra::eucon::valueChangedEvent && route)
                route (controlId, memberId, primitiveIndex, value);
        }

        std::atomic<std::thread::id> lastEventThread {};
        std::atomic<int> events { 0 };

    private:
        Route route;
    };

    /** The fake library bound, a value-model service, and parameters to bind to. */
    class SurfaceTest : public ::testing::Test
    {
    protected:
        // After the fixture's own objects went: the program never used a library object it had destroyed.
        ~SurfaceTest() override
        {
            EXPECT_EQ (fake::countCallsOnDestroyedObjects(), 0);
        }

        void SetUp() override
        {
            fake::reset();
            tavra::platform::EuConLibrary::bind (TAVRA_FAKE_EUCON_LIBRARY);
            service = std::make_shared<shared::ValueModelService>();
        }

        void TearDown() override
        {
            fake::waitUntilDelivered (waitLimitMs);
            pumpPostedMessages();
        }

        /** A "param" node below the parent; with a model description, the model registered under vmId. */
        juce::ValueTree addParameter (juce::ValueTree parent, const juce::String& name, const juce::var& value,
                                      juce::ValueTree vm = {}, int vmId = 0)
        {
            juce::ValueTree parameter ("param");
            parameter.setProperty ("name", name, nullptr);

            if (vm.isValid())
            {
                vm.setProperty ("vmId", vmId, nullptr);
                service->addValueModel (vm);
                parameter.setProperty ("key", vmId, nullptr);
            }

            parameter.setProperty ("value", value, nullptr);
            parent.appendChild (parameter, nullptr);
            return parameter;
        }

        /** Runs the message loop until every knob bound so far has its whole table. */
        static bool loadKnobTables()
        {
            return pumpMessagesUntil ([] { return KnobTableQueue::getInstance().isEmpty(); });
        }

        /** Waits for the surface's events to be delivered, then for the message thread's writes. */
        static bool deliverSurfaceEvents()
        {
            return fake::waitUntilDelivered (waitLimitMs) && pumpPostedMessages();
        }

        std::shared_ptr<shared::ValueModelService> service;
        juce::ValueTree root { "Device" };
    };
}
