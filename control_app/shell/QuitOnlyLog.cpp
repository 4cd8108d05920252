#include "control_app/shell/QuitOnlyLog.h"

QuitOnlyLog::QuitOnlyLog (bool quiet) : bound (quiet)
{
    if (bound)
        juce::Logger::setCurrentLogger (this);
}

QuitOnlyLog::~QuitOnlyLog()
{
    if (bound && juce::Logger::getCurrentLogger() == this)
        juce::Logger::setCurrentLogger (nullptr);
}
