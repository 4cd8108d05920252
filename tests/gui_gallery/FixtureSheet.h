#pragma once

#include "GallerySheet.h"

#include "control_app/widgets/ParameterAttachment.h"
#include "tests/support/control_app/FixtureDeviceTree.h"

#include <vector>

namespace tavra::test::gallery
{
    /** A sheet whose widgets are bound to the fixture device, so that they show the values, ranges,
        units and names a real device gives them. It owns the attachments, which go before the widgets.
    */
    class FixtureSheet : public GallerySheet
    {
    public:
        explicit FixtureSheet (int width);
        ~FixtureSheet() override;

        /** The nodes of the device's state that hold a parameter of that name, in the tree's order. */
        juce::Array<juce::ValueTree> holdersOf (const juce::String& parameterName) const;

        /** The holder's parameter set to the value, as the device would report it. */
        static void setValue (const juce::ValueTree& holder, const juce::String& parameterName, const juce::var& value);

        /** Makes the device report the parameter as one the user may not change. */
        static void setNotEditable (const juce::ValueTree& holder, const juce::String& parameterName);

        template <typename AttachmentType, typename WidgetType, typename... Options>
        void attach (WidgetType& widget, const juce::ValueTree& holder, const juce::String& parameterName, Options&&... options)
        {
            attachments.push_back (std::make_unique<AttachmentType> (widget, holder, parameterName, device.service,
                                                                     std::forward<Options> (options)...));
        }

        const FixtureDevice device;

    private:
        std::vector<std::unique_ptr<ParameterAttachment>> attachments;
    };
}
