/*
 * Gives the meters' labels one common look and lets mouse clicks pass through them to the
 * component behind.
 */
#include "control_app/widgets/meters/MeterLabels.h"

#include "shared/gui/drawing/FontStyles.h"

void MeterLabels::setUp (juce::Label& label, const juce::String& componentName, const juce::String& text)
{
    label.setName (componentName);
    label.setText (text, juce::dontSendNotification);
    label.setAccessible (false);
    label.setJustificationType (juce::Justification::centred);
    label.setFont (shared::ui::FontStyles::withStyle (12.0f, shared::ui::FontStyles::semiBold));
    label.setInterceptsMouseClicks (false, false);
}
