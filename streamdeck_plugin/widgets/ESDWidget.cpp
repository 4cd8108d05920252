/*
 * Keeps a widget's value and, when a triggered asynchronous update arrives, runs its setter or
 * reports it unavailable.
 */
#include "streamdeck_plugin/widgets/ESDWidget.h"

ESDWidget::~ESDWidget()
{
    cancelPendingUpdate();
}

void ESDWidget::handleAsyncUpdate()
{
    if (! available)
    {
        showUnavailable();
        return;
    }

    if (setter)
        setter();
}

void ESDWidget::setValue (const juce::var& newValue)
{
    if (newValue != value)
        value = newValue;
}
