#pragma once

/** The updater's three typefaces as TrueType data, embedded by the build (fonts/UpdaterFonts.cmake). */
namespace UpdaterFontData
{
    extern const char* const familyName; // "Poppins", or "Open Sans" where Poppins was not installed

    extern const unsigned char regular[];
    extern const int regularSize;
    extern const unsigned char medium[];
    extern const int mediumSize;
    extern const unsigned char bold[];
    extern const int boldSize;
}
