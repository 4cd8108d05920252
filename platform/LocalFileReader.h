#pragma once

#include <juce_core/juce_core.h>

namespace tavra::platform
{
    /** Reads files named from outside (a client's import path): only a regular file on this
        machine's own file systems, at most maximumSize bytes, opened so that a FIFO or a device
        cannot make the reader wait. Each returns why the file was refused, or empty.
    */
    juce::String checkLocalRegularFile (const juce::File& file, juce::int64 maximumSize);
    juce::String readLocalRegularFile (const juce::File& file, juce::int64 maximumSize, juce::MemoryBlock& data);
}
