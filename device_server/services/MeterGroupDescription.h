#pragma once

#include <juce_core/juce_core.h>

/** One meter group of a device as its interface describes it to the meter server. */
struct MeterGroupDescription
{
    juce::String name;
    int count = 0;                  // the number of meters, as the device states it
    int key = -1;                   // the group's index in the meter data; -1: the next free one
    juce::StringArray meterNames;   // one per meter, in order
};
