#pragma once

#include <juce_core/juce_core.h>

/** Names of the parameters and nodes the control program's editors bind to, spelled as the device tree
    stores them. */
namespace parameterNames
{
    // An output's (and, on some devices, a room-correction channel's)
    inline const juce::String volume { "Vol" };
    inline const juce::String trim { "Trim" };
    inline const juce::String delay { "Dly" };
    inline const juce::String delayOn { "DlyOn" };
    inline const juce::String mute { "Mute" };
    inline const juce::String solo { "Solo" };
    inline const juce::String dim { "Dim" };
    inline const juce::String soloActive { "SoloAct" };      // output 0's: some output is soloed

    // The master input's
    inline const juce::String mono { "mono" };
    inline const juce::String polarity { "plrty" };

    // A router's
    inline const juce::String source { "Src" };
    inline const juce::String dspRouter { "DSP Router" };
    inline const juce::String outputRouter { "Output Router" };

    // A room-correction channel's
    inline const juce::String crossover { "X" };
    inline const juce::String crossoverOn { "XOn" };
    inline const juce::String coefficientMode { "coefMd" };
    inline const juce::String bypass { "byps" };
    inline const juce::String eqBypass { "eqByps" };
    inline const juce::String eqControls { "eqCtrls" };      // false: the EQ cannot be edited at all
    inline const juce::String addedBands { "add" };          // counts the bands the user added

    // An EQ band's
    inline const juce::String bandType { "T" };
    inline const juce::String gain { "G" };
    inline const juce::String frequency { "F" };
    inline const juce::String quality { "Q" };

    // A mixer pair's and its channels'
    inline const juce::String stereoLink { "StereoLink" };
    inline const juce::String pan { "Pan" };

    // A hardware input's (besides gain "G" and polarity "plrty")
    inline const juce::String phantomPower { "48V" };
    inline const juce::String instrument { "instr" };
    inline const juce::String boost { "boost" };

    // The device-wide settings of the system panel
    inline const juce::String system { "System" };                    // a node below "State"
    inline const juce::String dimAttenuation { "DimAtten" };          // output 0's
    inline const juce::String crossoverAttenuation { "XAtten" };      // the room correction's
    inline const juce::String referenceLevel { "RefVol" };
    inline const juce::String functionKeyMode { "FnKeyModeSurnd" };
    inline const juce::String clockSources { "ClockSources" };        // a node below "System"
    inline const juce::String currentClockSource { "CurClkSrc" };
    inline const juce::String clockAvailable { "ClkAvailable" };      // a clock source's
    inline const juce::String clockStatus { "ClkStatus" };            // a clock source's: 2 is locked
    inline const juce::String headphoneRouter { "Headphone Router" }; // inside the output router
    inline const juce::String aesRouter { "AES Router" };             // one child per AES channel, each with "Src"

    // The profile manager's ("Profiles") and each profile slot's ("Profile")
    inline const juce::String currentProfile { "CurProfile" };         // the current slot's "index"
    inline const juce::String unsavedChanges { "unsavedChanges" };
    inline const juce::String profileManagerDone { "profileMgrDone" }; // rises above 0 when an operation ends
    inline const juce::String profileName { "name" };
    inline const juce::String profilePosition { "profileIndex" };      // the slot's place in the list
    inline const juce::String profileValid { "profileValid" };
    inline const juce::String soundIdProfile { "sndIdProf" };

    // The renderer link's ("Renderers", below "State")
    inline const juce::String renderers { "Renderers" };
    inline const juce::String rendererChoice { "ActRndr" };
    inline const juce::String rendererTarget { "Trgt" };               // while the renderer uses targets
    inline const juce::String rendererAddress { "CustTrgt" };          // after "MANUAL ADDRESS" was chosen
    inline const juce::String monitoringFormat { "MonFrmt" };          // while the renderer reports layouts

    /** The "outputType" of a headphone output. */
    constexpr int headphoneOutputType = 1;
}
