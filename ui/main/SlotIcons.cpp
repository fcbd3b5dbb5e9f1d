/*
 * Supplies vector icons by name in a requested colour. An icon comes from an embedded resource
 * when there is one that parses, and otherwise from a simple shape built in code; a name known to
 * neither gives null. create() hands the caller a fresh drawable to own, while draw() goes through
 * a cache that keeps one drawable for each pair of name and colour, so repeated painting does not
 * parse the resource again.
 */
#include "ui/main/SlotIcons.h"
#include "app/EmbeddedResources.h"

#include <map>

namespace zentrel::ui
{
    namespace
    {
        // Simple stand-ins in a 1 × 1 box, used when a resource is not embedded.
        juce::Path builtInPath (const juce::String& name)
        {
            juce::Path p;

            if (name == "playsolidfull_svg")
            {
                p.addTriangle (0.2f, 0.1f, 0.2f, 0.9f, 0.88f, 0.5f);
            }
            else if (name == "pausesolidfull_svg")
            {
                p.addRoundedRectangle (0.2f, 0.12f, 0.2f, 0.76f, 0.04f);
                p.addRoundedRectangle (0.6f, 0.12f, 0.2f, 0.76f, 0.04f);
            }
            else if (name == "stopsolidfull_svg")
            {
                p.addRoundedRectangle (0.18f, 0.18f, 0.64f, 0.64f, 0.06f);
            }
            else if (name == "musicsolidfull_svg")
            {
                p.addEllipse (0.1f, 0.62f, 0.3f, 0.24f);
                p.addEllipse (0.58f, 0.54f, 0.3f, 0.24f);
                p.addRectangle (0.32f, 0.18f, 0.08f, 0.58f);
                p.addRectangle (0.8f, 0.1f, 0.08f, 0.58f);
                juce::Path beam;
                beam.startNewSubPath (0.32f, 0.18f);
                beam.lineTo (0.88f, 0.08f);
                beam.lineTo (0.88f, 0.2f);
                beam.lineTo (0.32f, 0.3f);
                beam.closeSubPath();
                p.addPath (beam);
            }
            else if (name == "listsolidfull_svg")
            {
                // The rows start at 0.18, 0.46 and 0.74. The bar lies 0.02 lower than its dot
                // because it is 0.04 thinner, which puts both centres at y + 0.07.
                for (int i = 0; i < 3; ++i)
                {
                    const float y = 0.18f + (float) i * 0.28f;
                    p.addEllipse (0.08f, y, 0.14f, 0.14f);
                    p.addRoundedRectangle (0.32f, y + 0.02f, 0.6f, 0.1f, 0.03f);
                }
            }
            else if (name == "clapperboardsolidfull_svg")
            {
                p.addRoundedRectangle (0.08f, 0.4f, 0.84f, 0.5f, 0.06f);
                juce::Path top;
                top.startNewSubPath (0.08f, 0.3f);
                top.lineTo (0.88f, 0.1f);
                top.lineTo (0.91f, 0.22f);
                top.lineTo (0.11f, 0.42f);
                top.closeSubPath();
                p.addPath (top);
            }
            else if (name == "cloudsolidfull_svg")
            {
                p.addEllipse (0.08f, 0.45f, 0.36f, 0.34f);
                p.addEllipse (0.26f, 0.22f, 0.44f, 0.46f);
                p.addEllipse (0.56f, 0.4f, 0.36f, 0.38f);
                p.addRectangle (0.26f, 0.55f, 0.48f, 0.24f);
            }
            else if (name == "exclamationsolidfull_svg" || name == "exclamationsolidfull_svg2")
            {
                p.addRoundedRectangle (0.41f, 0.08f, 0.18f, 0.6f, 0.06f);
                p.addEllipse (0.4f, 0.74f, 0.2f, 0.2f);
            }
            else if (name == "repeatsolidfull_svg")
            {
                // The icon is drawn by filling, so the open arc is first turned into an outline
                // 0.12 wide. The angles run clockwise from the top in radians, leaving a gap at
                // the upper left; the arrow head, added after the outline is written to p, sits at
                // the arc's start.
                juce::Path arc;
                arc.addCentredArc (0.5f, 0.5f, 0.34f, 0.34f, 0.0f, 0.5f, 5.2f, true);
                juce::PathStrokeType (0.12f).createStrokedPath (p, arc);
                p.addTriangle (0.62f, 0.02f, 0.62f, 0.34f, 0.86f, 0.18f);
            }
            else if (name == "fadeinsolidfull_svg")
            {
                p.addTriangle (0.08f, 0.86f, 0.92f, 0.86f, 0.92f, 0.14f);
            }
            else if (name == "fadeoutsolidfull_svg")
            {
                p.addTriangle (0.08f, 0.14f, 0.08f, 0.86f, 0.92f, 0.86f);
            }
            else if (name == "chevrondownsolidfull_svg")
            {
                juce::Path v;
                v.startNewSubPath (0.15f, 0.32f);
                v.lineTo (0.5f, 0.68f);
                v.lineTo (0.85f, 0.32f);
                juce::PathStrokeType (0.14f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded).createStrokedPath (p, v);
            }
            else if (name == "xsolidfull_svg")
            {
                juce::Path x;
                x.startNewSubPath (0.2f, 0.2f);
                x.lineTo (0.8f, 0.8f);
                x.startNewSubPath (0.8f, 0.2f);
                x.lineTo (0.2f, 0.8f);
                juce::PathStrokeType (0.14f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded).createStrokedPath (p, x);
            }

            // An unknown name has to stay an empty path, which create() reads as no icon; the
            // corner points would make it count as filled. For a known name they hold the margins:
            // the play triangle alone spans 0.2 to 0.88 across and would otherwise be scaled up to
            // its own edges.
            if (! p.isEmpty())
            {
                // Keep the unit box as the bounds, so the drawing is placed as an icon of its view box.
                p.addRectangle (0.0f, 0.0f, 0.0f, 0.0f);
                p.addRectangle (1.0f, 1.0f, 0.0f, 0.0f);
            }
            return p;
        }

        // Gives null both for a name without a resource and for data that JUCE cannot read as a
        // drawable, so either case leads create() to the built-in shape.
        std::unique_ptr<juce::Drawable> parseResource (const juce::String& name)
        {
            int size = 0;
            const char* data = zentrel::app::getNamedResource (name.toRawUTF8(), size);
            if (data == nullptr || size <= 0)
                return nullptr;
            return juce::Drawable::createFromImageData (data, (size_t) size);
        }

        // Cache of recoloured icons; emptied when JUCE shuts down.
        class IconCache : public juce::DeletedAtShutdown
        {
        public:
            // Resets the static instance pointer, which would otherwise still point at the deleted
            // cache.
            ~IconCache() override { clearSingletonInstance(); }

            const juce::Drawable* get (const juce::String& name, juce::Colour colour)
            {
                // The key holds the colour with its alpha, so opaque white gives
                // "stopsolidfull_svg#ffffffff" and a half transparent white gets an entry of its
                // own. A null result is stored too, which saves looking up an unknown name again.
                const auto key = name + "#" + colour.toString();
                auto it = cache.find (key);
                if (it != cache.end())
                    return it->second.get();

                auto drawable = SlotIcons::create (name, colour);
                // The plain pointer is taken before the move empties the unique_ptr. It stays
                // valid as long as the cache lives, since entries are not replaced or removed one
                // by one.
                auto* raw = drawable.get();
                cache.emplace (key, std::move (drawable));
                return raw;
            }

            // This singleton takes no lock, so icons must be drawn from one thread.
            JUCE_DECLARE_SINGLETON_SINGLETHREADED_MINIMAL (IconCache)

        private:
            std::map<juce::String, std::unique_ptr<juce::Drawable>> cache;
        };

        JUCE_IMPLEMENT_SINGLETON (IconCache)

        void fillEveryPath (juce::Drawable& d, juce::Colour colour)
        {
            // Only shapes carry a fill. Groups have none of their own and are just walked, so
            // shapes at any depth are reached.
            if (auto* shape = dynamic_cast<juce::DrawableShape*> (&d))
                shape->setFill (colour);
            for (auto* child : d.getChildren())
                if (auto* childDrawable = dynamic_cast<juce::Drawable*> (child))
                    fillEveryPath (*childDrawable, colour);
        }
    }

    namespace SlotIcons
    {
        std::unique_ptr<juce::Drawable> create (const juce::String& name, juce::Colour colour, bool fillAll)
        {
            auto drawable = parseResource (name);
            if (drawable != nullptr)
            {
                // Replaces black alone and leaves other colours of the image as they are; fillAll
                // then gives every shape the one colour, whatever it had.
                drawable->replaceColour (juce::Colours::black, colour);
                if (fillAll)
                    fillEveryPath (*drawable, colour);
                return drawable;
            }

            auto path = builtInPath (name);
            if (path.isEmpty())
                return nullptr;

            auto shape = std::make_unique<juce::DrawablePath>();
            shape->setPath (path);
            shape->setFill (colour);
            return shape;
        }

        // The opacity is limited to 0 to 1 and multiplied into the colour's alpha: alpha 128 at
        // opacity 0.5 becomes 64. The icon keeps its proportions and is centred in the area; a
        // name without an icon draws nothing.
        void draw (juce::Graphics& g, const juce::String& name, juce::Rectangle<float> area,
                   juce::Colour colour, float opacity)
        {
            if (area.getWidth() <= 0.0f || area.getHeight() <= 0.0f)
                return;

            // The opacity goes into the icon's colour: drawing a drawable at an opacity below 1
            // renders it through a transparency layer, which costs far more than the icon itself
            // (the icons are single shapes, so the result is the same).
            if (auto* icon = IconCache::getInstance()->get (name, colour.withMultipliedAlpha (juce::jlimit (0.0f, 1.0f, opacity))))
                icon->drawWithin (g, area, juce::RectanglePlacement::centred, 1.0f);
        }
    }
}
