#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tavra::test::gallery
{
    /** A sheet of controls on the scheme's window background, laid out in rows of the given width. */
    class GallerySheet : public juce::Component
    {
    public:
        explicit GallerySheet (int width);

        void paint (juce::Graphics& g) override;

        /** Places the component after the last one, on a new row when it does not fit, and keeps it. */
        template <typename ComponentType>
        ComponentType& add (std::unique_ptr<ComponentType> component, int width, int height)
        {
            place (*component, width, height);
            auto& result = *component;
            owned.add (component.release());
            return result;
        }

        /** Keeps a component that a placed one shows inside itself. */
        void keep (std::unique_ptr<juce::Component> component)     { owned.add (component.release()); }

        void newRow();

    private:
        void place (juce::Component& component, int width, int height);

        int x = 20, y = 20, rowHeight = 0;
        juce::OwnedArray<juce::Component> owned;
    };
}
