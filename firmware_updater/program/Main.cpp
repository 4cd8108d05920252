#include "firmware_updater/window/GuiAppApplication.h"

START_JUCE_APPLICATION (GuiAppApplication)
