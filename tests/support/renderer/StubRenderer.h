#pragma once

#include "device_server/renderer/NullRenderer.h"
#include "device_server/renderer/RendererBase.h"
#include "device_server/renderer/RendererDictionary.h"

#include <vector>

namespace tavra::test
{
    /** A renderer whose targets, layouts and active layout a test sets, and which records what a model
        asks of it. Notices are called at once (message thread), as a real renderer's posted ones arrive.
    */
    class StubRenderer : public RendererBase
    {
    public:
        explicit StubRenderer (const juce::String& name = "DOLBY ATMOS RENDERER", bool targets = true, bool manual = true)
            : RendererBase (name, targets, manual) {}

        void connect (const juce::String& target) override          { connects.add (target); }
        bool disconnect() override                                   { ++disconnects; return false; }
        void getAvailableLayouts (juce::StringArray& l) override     { l = layouts; }
        void getTargets (juce::StringArray& t) override              { t.addArray (targets); }
        juce::String getActiveLayout() override                      { return layouts[active]; }
        int getActiveLayoutIndex() override                          { return active; }
        void setActiveLayout (int index) override                    { requests.push_back (index); }

        void find (const juce::String& target)
        {
            targets.add (target);
            callListeners ([&] (Listener& l) { l.targetFound (target); });
        }

        void lose (const juce::String& target)
        {
            targets.removeString (target);
            callListeners ([&] (Listener& l) { l.targetLost (target); });
        }

        /** As an item arrives: both are in place before the notices run. */
        void report (const juce::StringArray& newLayouts, int newActive)
        {
            layouts = newLayouts;
            active = newActive;
            callListeners ([&] (Listener& l) { l.availableLayoutsChanged (layouts); });
            confirm (newActive);
        }

        void confirm (int newActive)
        {
            active = newActive;

            if (active >= 0 && active < layouts.size())
                callListeners ([&] (Listener& l) { l.activeLayoutChanged (layouts[active]); });
        }

        juce::StringArray targets, layouts, connects;
        int active = -1;
        int disconnects = 0;
        std::vector<int> requests;
    };

    /** The dictionary of a device server (a renderer at 0, "NONE" at 1) for the life of a test. */
    struct ScopedRendererDictionary
    {
        explicit ScopedRendererDictionary (RendererBase& first)
            : renderer (first)
        {
            RendererDictionary::getInstance()->add (&renderer);
            RendererDictionary::getInstance()->add (&none);
        }

        ~ScopedRendererDictionary()
        {
            RendererDictionary::getInstance()->remove (&none);
            RendererDictionary::getInstance()->remove (&renderer);
        }

        RendererBase& renderer;
        NullRenderer none;
    };
}
