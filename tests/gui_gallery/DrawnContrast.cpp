#include "DrawnContrast.h"

#include "WatchingGraphicsContext.h"

#include "control_app/panels/mixer/MonitoringComponent.h"
#include "shared/gui/colours/ColourIds.h"

#include <cxxabi.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <unordered_map>

namespace tavra::test::gallery
{
    namespace
    {
        /** WCAG 2 relative luminance of an ARGB value's colour (alpha is not looked at), by table. */
        double luminance (juce::uint32 argb)
        {
            static const auto linear = []
            {
                std::array<double, 256> table {};

                for (size_t i = 0; i < table.size(); ++i)
                {
                    const auto c = (double) i / 255.0;
                    table[i] = c <= 0.03928 ? c / 12.92 : std::pow ((c + 0.055) / 1.055, 2.4);
                }

                return table;
            }();

            return 0.2126 * linear[(argb >> 16) & 0xff] + 0.7152 * linear[(argb >> 8) & 0xff] + 0.0722 * linear[argb & 0xff];
        }

        double contrast (juce::uint32 a, juce::uint32 b)
        {
            const auto la = luminance (a), lb = luminance (b);
            return (juce::jmax (la, lb) + 0.05) / (juce::jmin (la, lb) + 0.05);
        }

        /** Pixels that differ by less than this are taken as unchanged: rounding, not drawing. */
        constexpr double noticeable = 1.01;

        juce::String className (const juce::Component& component)
        {
            const auto* mangled = typeid (component).name();
            int status = 0;
            std::unique_ptr<char, void (*) (void*)> demangled (abi::__cxa_demangle (mangled, nullptr, nullptr, &status), std::free);
            return status == 0 && demangled != nullptr ? juce::String (demangled.get()) : juce::String (mangled);
        }

        juce::String describe (const juce::Component& component)
        {
            auto name = component.getName();

            if (name.isEmpty())
                name = component.getTitle();

            if (auto* button = dynamic_cast<const juce::Button*> (&component); name.isEmpty() && button != nullptr)
                name = button->getButtonText();

            return className (component) + (name.isNotEmpty() ? " '" + name.replace ("\n", " ") + "'" : juce::String());
        }

        /** The deepest visible component whose bounds hold the whole area (in the top component's pixels). */
        juce::Component& ownerOf (juce::Component& top, juce::Rectangle<int> area)
        {
            auto* owner = &top;

            for (bool deeper = true; deeper;)
            {
                deeper = false;
                const auto& children = owner->getChildren();

                // Front to back, as they are drawn over one another.
                for (int i = children.size(); --i >= 0;)
                {
                    auto* child = children.getUnchecked (i);

                    if (child->isVisible() && top.getLocalArea (child, child->getLocalBounds()).contains (area))
                    {
                        owner = child;
                        deeper = true;
                        break;
                    }
                }
            }

            return *owner;
        }

        /** The component that drew: one whose origin the drawing had (the framework moves the origin to each
            component it paints), the deepest of them over the area; else the deepest over the area.
        */
        juce::Component& painterOf (juce::Component& top, juce::Point<float> origin, juce::Rectangle<int> area)
        {
            juce::Component* found = nullptr;
            int foundDepth = -1;

            std::function<void (juce::Component&, int)> visit = [&] (juce::Component& component, int depth)
            {
                const auto position = top.getLocalPoint (&component, juce::Point<int>()).toFloat();
                const auto bounds = top.getLocalArea (&component, component.getLocalBounds());

                if (position.getDistanceFrom (origin) < 0.5f && bounds.intersects (area) && depth > foundDepth)
                {
                    found = &component;
                    foundDepth = depth;
                }

                for (auto* child : component.getChildren())
                    if (child->isVisible())
                        visit (*child, depth + 1);
            };

            visit (top, 0);
            return found != nullptr ? *found : ownerOf (top, area);
        }

        /** The colours of what only decorates, each with the rule that exempts it (DrawnContrast::exemptions). */
        const struct { int colourId; DrawnContrast::Exemption rule; } exemptColours[] {
            { juce::ScrollBar::backgroundColourId,         DrawnContrast::Exemption::track },
            { shared::ui::faderTrackAboveColourId,         DrawnContrast::Exemption::track },
            { shared::ui::extendedMeterUnlitColourId,      DrawnContrast::Exemption::track },
            { shared::ui::compactMeterUnlitColourId,       DrawnContrast::Exemption::track },
            { shared::ui::outlineColourId,                 DrawnContrast::Exemption::divider },
            { shared::ui::mixerLineColourId,               DrawnContrast::Exemption::divider },
            { shared::ui::eqGridColourId,                  DrawnContrast::Exemption::grid },
            { juce::ResizableWindow::backgroundColourId,   DrawnContrast::Exemption::cutOut },
        };

        /** The rule that exempts a fill of the owner's, if one does. */
        std::optional<DrawnContrast::Exemption> exemptionOf (const juce::Component& owner, const juce::FillType& fill)
        {
            if (fill.isGradient())
                return std::nullopt;

            for (const auto& exempt : exemptColours)
                if (owner.findColour (exempt.colourId, true) == fill.colour)
                    return exempt.rule;

            return std::nullopt;
        }

        /** How far a shape is from a disc: its outline's length squared over 4 pi its area, 1 for a disc. */
        double elongationOf (const WatchingGraphicsContext::Operation& operation)
        {
            return operation.shapeArea > 0.0 ? operation.shapePerimeter * operation.shapePerimeter / (4.0 * juce::MathConstants<double>::pi * operation.shapeArea)
                                             : 0.0;
        }

        bool isHeldToALimit (const juce::Component& component)
        {
            return ! DrawnContrast::isDimByDesign (component);
        }

        /** The character a glyph of the typeface stands for, for the texts the program shows. */
        juce::String characterOf (const juce::Font& font, int glyph)
        {
            static std::map<juce::Typeface*, std::map<int, juce::juce_wchar>> known;
            auto typeface = font.getTypefacePtr();

            if (typeface == nullptr)
                return "?";

            auto& characters = known[typeface.get()];

            if (characters.empty())
            {
                juce::String all;

                for (juce::juce_wchar c = 32; c < 127; ++c)
                    all += juce::String::charToString (c);

                all += juce::String (juce::CharPointer_UTF8 ("\xe2\x88\x9e\xc2\xb0\xe2\x80\xa6\xc2\xb1\xe2\x80\x93\xe2\x80\x94\xc3\x98\xe2\x88\x85"));
                juce::Array<int> glyphs;
                juce::Array<float> offsets;
                typeface->getGlyphPositions (all, glyphs, offsets);

                for (int i = 0; i < glyphs.size() && i < all.length(); ++i)
                    characters.emplace (glyphs[i], all[i]);
            }

            const auto found = characters.find (glyph);
            return found != characters.end() ? juce::String::charToString (found->second) : juce::String ("?");
        }

        juce::String fillName (const juce::FillType& fill)
        {
            if (fill.isGradient())
                return "gradient";

            return fill.colour.withMultipliedAlpha (fill.getOpacity()).toDisplayString (true).toLowerCase();
        }

        /** What one operation changed: its pixels, the area they cover and the highest contrast of a
            changed pixel against what it was.
        */
        struct Change
        {
            int pixels = 0;
            juce::Rectangle<int> bounds;
            double peak = 1.0;
            std::vector<juce::Point<int>> positions;   // of each changed pixel

            explicit Change (const WatchingGraphicsContext::Operation& operation)
            {
                const auto& area = operation.area;
                const auto changed = [&] (int x, int y)
                {
                    return area.contains (x, y) && operation.changedAt (x, y)
                        && contrast (operation.beforeAt (x, y).getARGB(), operation.afterAt (x, y).getARGB()) >= noticeable;
                };

                int left = area.getRight(), top = area.getBottom(), right = area.getX(), bottom = area.getY();

                for (int y = area.getY(); y < area.getBottom(); ++y)
                {
                    for (int x = area.getX(); x < area.getRight(); ++x)
                    {
                        if (! changed (x, y))
                            continue;

                        ++pixels;
                        left = juce::jmin (left, x);
                        right = juce::jmax (right, x + 1);
                        top = juce::jmin (top, y);
                        bottom = juce::jmax (bottom, y + 1);
                        peak = juce::jmax (peak, contrast (operation.beforeAt (x, y).getARGB(), operation.afterAt (x, y).getARGB()));
                        positions.push_back ({ x, y });
                    }
                }

                if (pixels > 0)
                    bounds = { left, top, right - left, bottom - top };
            }

        };

        /** Twice the shape's area over its outline's length: a line's width, a disc's radius. */
        double thicknessOf (const WatchingGraphicsContext::Operation& operation)
        {
            return operation.shapePerimeter > 0.0 ? 2.0 * operation.shapeArea / operation.shapePerimeter : 0.0;
        }

        class Measurement
        {
        public:
            explicit Measurement (juce::Component& topComponent) : top (topComponent) {}

            void add (const WatchingGraphicsContext::Operation& operation)
            {
                const Change change (operation);

                if (operation.glyph.has_value())
                {
                    if (change.pixels > 0)
                        addGlyph (operation, change);

                    coverLines (change);
                    return;
                }

                finishText();
                const auto thickness = thicknessOf (operation);
                using Shape = WatchingGraphicsContext::Shape;

                // A picture that changes a few of its pixels (bars on a clear ground, or over a copy of what
                // lies beneath) draws a glyph on the control, measured as a mark; one that changes most of
                // them is a surface.
                if (operation.shape == Shape::image)
                {
                    if (change.pixels > 0 && 2 * change.pixels <= operation.area.getWidth() * operation.area.getHeight())
                        recordImage (operation, change);

                    coverLines (change);
                    return;
                }

                // Filled rectangles are boxes and backgrounds unless they are lines or tracks; a shape near a
                // disc thicker than a line is a button's body.
                const auto elongated = elongationOf (operation) >= DrawnContrast::leastElongation;
                const auto thickest = operation.shape == Shape::rectangle || ! elongated ? DrawnContrast::thickestLine : DrawnContrast::thickestMark;

                // A fill seen through (under a curve, over a control) shades; it is no mark.
                const auto shading = ! operation.fill.isGradient() && operation.fill.colour.getFloatAlpha() * operation.fill.getOpacity() < 0.5f;

                // A hairline is a mark too (a tick, an arrow, a separator), measured as one; marks drawn on it
                // later are measured against what it covered, as lines need not be stood out from.
                if (operation.shape != Shape::image && ! shading && operation.shapeArea >= 1.0 && thickness < DrawnContrast::thinnestMark)
                {
                    recordMark (operation, change);
                    rememberUnderLine (operation, change);
                    return;
                }

                if (operation.shape == Shape::image || shading || operation.shapeArea < 1.0 || thickness > thickest)
                {
                    coverLines (change);
                    return;
                }

                recordMark (operation, change);
                coverLines (change);
            }

            void recordMark (const WatchingGraphicsContext::Operation& operation, const Change& change)
            {
                // A mark that changed nothing is still one: it cannot be seen.
                auto& owner = painterOf (top, operation.origin, change.pixels > 0 ? change.bounds : operation.area.reduced (2));
                const auto description = "mark " + fillName (operation.fill) + " of " + describe (owner);

                if (! isHeldToALimit (owner))
                    record (DrawnContrast::Kind::dim, description, markContrastOf (operation, change));
                else if (const auto exemption = exemptionOf (owner, operation.fill))
                    record (DrawnContrast::Kind::exempt, description + " (exempt: " + DrawnContrast::nameOf (*exemption) + ")",
                            markContrastOf (operation, change));
                else
                    record (DrawnContrast::Kind::mark, description, markContrastOf (operation, change));
            }

            void recordImage (const WatchingGraphicsContext::Operation& operation, const Change& change)
            {
                auto& owner = painterOf (top, operation.origin, change.bounds);
                const auto description = "glyph image of " + describe (owner);
                record (isHeldToALimit (owner) ? DrawnContrast::Kind::mark : DrawnContrast::Kind::dim, description,
                        markContrastOf (operation, change));
            }

            std::vector<DrawnContrast::Finding> finish()
            {
                finishText();
                std::vector<DrawnContrast::Finding> findings;

                for (const auto& [key, found] : lowest)
                    findings.push_back (found);

                return findings;
            }

        private:
            static juce::int64 keyOf (juce::Point<int> p)    { return ((juce::int64) p.y << 32) | (juce::uint32) p.x; }

            /** What a hairline (a divider, a tick, the zero line) drew over: marks drawn on it later are
                measured against that, since lines need not be stood out from.
            */
            void rememberUnderLine (const WatchingGraphicsContext::Operation& operation, const Change& change)
            {
                for (const auto p : change.positions)
                    underLines.emplace (keyOf (p), operation.beforeAt (p.x, p.y).getARGB());
            }

            void coverLines (const Change& change)
            {
                if (! underLines.empty())
                    for (const auto p : change.positions)
                        underLines.erase (keyOf (p));
            }

            /** How a mark stands out: the contrast that a quarter of its pixels reach or pass, each pixel against
                what was under it (under the lines it crosses). Not the highest: an arc crossing a few light
                ticks on a dark panel reads as it does on the panel. Pixels of the shape that it left as they
                were (drawn in the colour under them) count as 1.
            */
            double markContrastOf (const WatchingGraphicsContext::Operation& operation, const Change& change) const
            {
                std::vector<double> contrasts;

                for (const auto p : change.positions)
                {
                    const auto line = underLines.find (keyOf (p));
                    const auto ground = line != underLines.end() ? line->second : operation.beforeAt (p.x, p.y).getARGB();
                    contrasts.push_back (contrast (operation.afterAt (p.x, p.y).getARGB(), ground));
                }

                const auto unchanged = juce::jmax (0, juce::roundToInt (operation.shapeArea) - change.pixels);
                contrasts.insert (contrasts.end(), (size_t) unchanged, 1.0);

                if (contrasts.empty())
                    return 1.0;

                const auto quarter = contrasts.size() / 4;
                std::nth_element (contrasts.begin(), contrasts.begin() + (std::ptrdiff_t) quarter, contrasts.end(), std::greater<>());
                return contrasts[quarter];
            }

            struct Text
            {
                juce::Component* owner = nullptr;
                juce::String font, fill, characters;
                juce::Rectangle<int> last;
                double peak = 1.0;
            };

            void addGlyph (const WatchingGraphicsContext::Operation& operation, const Change& change)
            {
                auto& owner = painterOf (top, operation.origin, change.bounds);
                const auto font = operation.font.toString();
                const auto fill = fillName (operation.fill);

                // One line of one component's text, in one font and fill.
                const auto sameLine = text.has_value() && text->owner == &owner && text->font == font && text->fill == fill
                                   && std::abs (text->last.getBottom() - change.bounds.getBottom()) <= change.bounds.getHeight();

                if (! sameLine)
                {
                    finishText();
                    text = Text { &owner, font, fill, {}, change.bounds, 1.0 };
                }

                // A space draws nothing: a gap wider than a fifth of the font's height is one.
                if ((float) (change.bounds.getX() - text->last.getRight()) > juce::jmax (2.0f, 0.2f * operation.font.getHeight())
                    && text->characters.isNotEmpty())
                    text->characters << " ";

                text->characters << characterOf (operation.font, *operation.glyph);
                text->last = change.bounds;
                text->peak = juce::jmax (text->peak, change.peak);
            }

            void finishText()
            {
                if (! text.has_value())
                    return;

                record (isHeldToALimit (*text->owner) ? DrawnContrast::Kind::text : DrawnContrast::Kind::dim,
                        "text '" + text->characters + "' " + text->fill + " of " + describe (*text->owner), text->peak);
                text.reset();
            }

            void record (DrawnContrast::Kind kind, const juce::String& description, double contrast)
            {
                const auto key = juce::String ((int) kind) + description;

                if (auto found = lowest.find (key); found != lowest.end())
                    found->second.contrast = juce::jmin (found->second.contrast, contrast);
                else
                    lowest.emplace (key, DrawnContrast::Finding { kind, description, contrast });
            }

            juce::Component& top;
            std::optional<Text> text;
            std::map<juce::String, DrawnContrast::Finding> lowest;
            std::unordered_map<juce::int64, juce::uint32> underLines;
        };

        /** Components buffered to images paint live while they are measured. */
        struct ScopedUnbuffered
        {
            explicit ScopedUnbuffered (juce::Component& component)
            {
                collect (component);

                for (auto& buffered : components)
                    buffered->setBufferedToImage (false);
            }

            ~ScopedUnbuffered()
            {
                for (auto& buffered : components)
                    if (buffered != nullptr)
                        buffered->setBufferedToImage (true);
            }

            void collect (juce::Component& component)
            {
                if (component.getCachedComponentImage() != nullptr)
                    components.emplace_back (&component);

                for (auto* child : component.getChildren())
                    collect (*child);
            }

            std::vector<juce::Component::SafePointer<juce::Component>> components;
        };
    }

    juce::String DrawnContrast::nameOf (Exemption exemption)
    {
        switch (exemption)
        {
            case Exemption::track:   return "track";
            case Exemption::divider: return "divider";
            case Exemption::grid:    return "grid";
            case Exemption::cutOut:  return "cut-out";
        }

        return {};
    }

    bool DrawnContrast::isDimByDesign (const juce::Component& component)
    {
        if (! component.isEnabled())
            return true;

        for (auto* c = &component; c != nullptr; c = c->getParentComponent())
        {
            if (auto* button = dynamic_cast<const juce::Button*> (c))
            {
                // Shown only while pressed.
                if (button->getState() == juce::Button::buttonDown)
                    return true;

                // The mixer's eye of a hidden channel group.
                if (! button->getToggleState() && dynamic_cast<const MonitoringComponent*> (button->getParentComponent()) != nullptr)
                    return true;
            }
        }

        return false;
    }

    std::vector<DrawnContrast::Finding> DrawnContrast::measure (juce::Component& component)
    {
        if (component.getWidth() <= 0 || component.getHeight() <= 0)
            return {};

        const ScopedUnbuffered unbuffered (component);
        Measurement measurement (component);
        juce::Image image (juce::Image::ARGB, component.getWidth(), component.getHeight(), true);

        {
            WatchingGraphicsContext context (image, [&] (const auto& operation) { measurement.add (operation); });
            juce::Graphics g (context);
            component.paintEntireComponent (g, true);
        }

        return measurement.finish();
    }
}
