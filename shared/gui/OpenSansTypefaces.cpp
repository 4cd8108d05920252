/*
 * Hands out typefaces built from font data in memory. The first request builds all four together,
 * whichever one it asks for, and later requests pick from the same set.
 */
#include "shared/gui/OpenSansTypefaces.h"

#include <OpenSansData.h>

namespace shared::ui
{
    namespace
    {
        struct Faces
        {
            Faces()
                : regular  (juce::Typeface::createSystemTypefaceFor (OpenSansData::OpenSansRegular_ttf,  OpenSansData::OpenSansRegular_ttfSize)),
                  semibold (juce::Typeface::createSystemTypefaceFor (OpenSansData::OpenSansSemibold_ttf, OpenSansData::OpenSansSemibold_ttfSize)),
                  bold     (juce::Typeface::createSystemTypefaceFor (OpenSansData::OpenSansBold_ttf,     OpenSansData::OpenSansBold_ttfSize)),
                  light    (juce::Typeface::createSystemTypefaceFor (OpenSansData::OpenSansLight_ttf,    OpenSansData::OpenSansLight_ttfSize))
            {
            }

            // Reference-counted pointers: get returns a copy, which shares the face and doesn't
            // load it again.
            juce::Typeface::Ptr regular, semibold, bold, light;
        };
    }

    juce::Typeface::Ptr OpenSansTypefaces::get (TeskLookAndFeel::Face face)
    {
        static const Faces faces; // thread-safe one-time creation

        switch (face)
        {
            case TeskLookAndFeel::Face::semibold:   return faces.semibold;
            case TeskLookAndFeel::Face::bold:       return faces.bold;
            case TeskLookAndFeel::Face::light:      return faces.light;
            // Regular leaves the switch for the return below, which also serves a value outside
            // the enumerators, so each path returns a face.
            case TeskLookAndFeel::Face::regular:    break;
        }

        return faces.regular;
    }
}
