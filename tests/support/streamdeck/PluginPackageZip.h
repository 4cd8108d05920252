#pragma once

#include <juce_core/juce_core.h>

namespace tavra::test
{
    /** A small plug-in package as the build zips it: the folder with a manifest of that version and a program. */
    inline bool writePluginPackageZip (const juce::File& zipFile, const juce::String& version)
    {
        juce::ZipFile::Builder builder;
        const auto add = [&builder] (const juce::String& path, const juce::String& text)
        {
            builder.addEntry (new juce::MemoryInputStream (juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8()), true),
                              9, path, juce::Time::getCurrentTime());
        };
        add ("com.maronel.tavra.sdPlugin/manifest.json", R"({"UUID":"com.maronel.tavra","Version":")" + version + R"("})");
        add ("com.maronel.tavra.sdPlugin/TAVRAControlSD", "#!/bin/sh\n");

        zipFile.getParentDirectory().createDirectory();
        zipFile.deleteFile();
        juce::FileOutputStream out (zipFile);
        return out.openedOk() && builder.writeToStream (out, nullptr);
    }
}
