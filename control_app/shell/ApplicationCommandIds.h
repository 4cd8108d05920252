#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The control program's application commands. The window manager owns most of them; the EQ panel owns
    the band navigation and the mixer the channel input controls.
*/
namespace ApplicationCommandIds
{
    enum : juce::CommandID
    {
        showMeteringWindow          = 1,
        showMixerWindow             = 2,
        showAboutBox                = 3,
        showEqWindow                = 4,
        nextEqBand                  = 5,
        previousEqBand              = 6,
        toggleChannelInputControls  = 7,
        importSoundIdProfile        = 8,
        importProfile               = 9,
        exportProfile               = 10,
        installStreamDeckPlugin     = 11,
        checkForFirmwareUpdate      = 12,
        exitApplication             = 13
    };
}
