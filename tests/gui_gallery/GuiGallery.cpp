// Writes PNG snapshots of every control the look-and-feels draw, in both schemes of the control program
// and of the device server, to the folder given on the command line:
//
//     gui_gallery <folder> [server]
//
// With "server" it draws the device server's pictures alone, as a process that has drawn nothing before.
// Beside them, pictures.txt names every picture and contrast.tsv has a line for every enabled text it
// draws at rest: picture, control, and the contrast of the text against its background; for the control
// program's pictures also every text and mark found in their drawing ("drawn ...", DrawnContrast). The
// control program's pictures are drawn a second time as windows built in the other scheme and then
// switched (switched.txt pairs them). TAVRA_GALLERY_ONLY=<text> draws only the sheets whose names hold
// the text, for a person working on one drawing. Exits with 0 when everything was written.

#include "Gallery.h"

#include "device_server/app/RemoteClientApprovalDialog.h"
#include "device_server/app/TeskDarkLookAndFeel.h"
#include "device_server/app/TeskLightLookAndFeel.h"
#include "shared/gui/TeskDarkLookAndFeel.h"
#include "shared/gui/TeskLightLookAndFeel.h"
#include "tests/support/TestDisplay.h"

#include <iostream>

namespace
{
    using shared::ui::AlertWindowManager;
    using tavra::test::gallery::Gallery;
    using tavra::test::gallery::SheetMaker;

    AlertWindowManager::Request saveRequest (bool withEditor)
    {
        AlertWindowManager::Request request;
        request.title = withEditor ? "NEW PROFILE" : "SAVE PROFILE";
        request.message = withEditor ? "Enter the name of the new profile." : "Do you want to save the changes of this profile?";
        request.buttons = { { "SAVE", true }, { "DISCARD", ! withEditor }, { "CANCEL", true } };
        request.editorText = withEditor ? "STUDIO A" : "";
        return request;
    }

    /** Graphics keeps the layouts of the last 128 texts of each kind it drew, keyed by the font's name,
        style and size but not by the typeface these resolved to: after a change of look-and-feel a text
        drawn again in an equal font would keep the glyph positions of the previous one's typeface, and a
        picture would show what was drawn before it. JUCE has no call to clear them; as many texts of our
        own, laid out with the new look-and-feel, push every old one out.
    */
    void forgetTextLayouts()
    {
        juce::Image scratch (juce::Image::ARGB, 1, 1, true);
        juce::Graphics g (scratch);

        for (int i = 0; i < 256; ++i)
        {
            const auto text = juce::String (i);
            g.drawText (text, juce::Rectangle<float> (1.0f, 1.0f), juce::Justification::left, false);
            g.drawFittedText (text, { 1, 1 }, juce::Justification::left, 1);
            g.drawSingleLineText (text, 0, 0);
            g.drawMultiLineText (text, 0, 0, 1);
        }
    }

    void makeDefault (juce::LookAndFeel* lf)
    {
        juce::LookAndFeel::setDefaultLookAndFeel (lf);
        juce::Typeface::clearTypefaceCache();
        forgetTextLayouts();
    }

    SheetMaker alertOf (const AlertWindowManager::Request& request)
    {
        return [request] { return AlertWindowManager::createAlertWindow (request, 0); };
    }

    bool showsAnAlert (juce::Component& component)
    {
        if (dynamic_cast<juce::AlertWindow*> (&component) != nullptr)
            return true;

        for (auto* child : component.getChildren())
            if (showsAnAlert (*child))
                return true;

        return false;
    }

    void controlProgram (Gallery& gallery)
    {
        shared::ui::TeskDarkLookAndFeel dark;
        shared::ui::TeskLightLookAndFeel light;

        const auto programSheets = Gallery::controlProgramSheets();
        auto sheets = Gallery::basicControlSheets();
        sheets.insert (sheets.end(), programSheets.begin(), programSheets.end());
        sheets.push_back ({ "alert", alertOf (saveRequest (false)) });
        sheets.push_back ({ "alert-editor", alertOf (saveRequest (true)) });

        const auto schemeName = [] (const shared::ui::TeskLookAndFeel& lf) { return juce::String (lf.isLightTheme() ? "light" : "dark"); };
        gallery.setMeasuresDrawing (true);

        for (auto [lf, other] : { std::pair<shared::ui::TeskLookAndFeel*, shared::ui::TeskLookAndFeel*> { &dark, &light }, { &light, &dark } })
        {
            makeDefault (lf);
            const auto prefix = "control-" + schemeName (*lf) + "-";

            gallery.pictures (sheets, prefix);
            gallery.menu (*lf, prefix + "menu");

            // The program's windows and panels built in the other scheme and then switched to this one, as
            // the scheme button switches the windows that are open. Not the framework's bare controls, which
            // keep what their maker gave them, and not alerts: an alert is modal, nothing switches the
            // scheme while it is shown.
            makeDefault (other);
            std::vector<std::pair<juce::String, std::unique_ptr<juce::Component>>> built;

            for (const auto& sheet : programSheets)
                if (Gallery::isWanted (sheet.name))
                    if (auto component = sheet.make(); ! showsAnAlert (*component))
                        built.emplace_back (sheet.name, std::move (component));

            makeDefault (lf);

            for (auto& [name, component] : built)
            {
                // What the default's change tells every window on the desktop; the sheets are on none.
                component->sendLookAndFeelChange();
                gallery.switchedPicture (*component, "control-" + schemeName (*other) + "-to-" + schemeName (*lf) + "-" + name, prefix + name);
            }
        }

        gallery.setMeasuresDrawing (false);
        makeDefault (nullptr);
    }

    void deviceServer (Gallery& gallery)
    {
        deviceserver::TeskDarkLookAndFeel dark;
        deviceserver::TeskLightLookAndFeel light;

        for (auto* lf : { static_cast<shared::ui::TeskLookAndFeel*> (&dark), static_cast<shared::ui::TeskLookAndFeel*> (&light) })
        {
            makeDefault (lf);
            const juce::String prefix = lf->isLightTheme() ? "server-light-" : "server-dark-";

            AlertWindowManager::Request problem;
            problem.title = "IMPORT FAILED";
            problem.message = "The profile file could not be read.";
            problem.buttons = { { "OK", true } };

            gallery.pictures ({ { "approval", alertOf (RemoteClientApprovalDialog::createRequest ("192.168.1.23", "Studio Laptop", {})) },
                                { "alert", alertOf (problem) } },
                              prefix);
            gallery.menu (*lf, prefix + "menu");

            // The server shows only alerts and its tray menu; its other controls are drawn here so that a
            // change to the look-and-feel it inherits shows in its pictures too.
            gallery.pictures (Gallery::basicControlSheets(), prefix);
        }

        makeDefault (nullptr);
    }
}

int main (int argc, char** argv)
{
    const auto serverOnly = argc == 3 && juce::String (argv[2]) == "server";

    if (argc != 2 && ! serverOnly)
    {
        std::cerr << "usage: " << argv[0] << " <output folder> [server]" << std::endl;
        return 2;
    }

    tavra::test::prepareTestDisplay();
    juce::ScopedJuceInitialiser_GUI juceInitialiser;

    const juce::File folder (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));

    if (! folder.createDirectory())
    {
        std::cerr << "cannot create " << folder.getFullPathName() << std::endl;
        return 1;
    }

    Gallery gallery { folder };

    if (! serverOnly)
        controlProgram (gallery);

    deviceServer (gallery);
    return gallery.finish() ? 0 : 1;
}
