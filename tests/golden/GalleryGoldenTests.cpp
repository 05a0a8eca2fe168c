// Golden pictures: every sheet of the toolkit gallery compared, pixel by
// pixel, with the PNG checked in under tests/golden/gallery.
//
// A pixel differs when any of its four channels is more than 24 levels (of
// 255) away from the reference. A sheet fails when its size changed, when more
// than 0.05 % of its pixels differ, or when more than 48 differ inside any
// 32 x 32 tile. Text is drawn with the system's default sans-serif (DejaVu Sans
// on Debian), so anti-aliasing a few levels apart and a scatter of stray glyph
// pixels pass, while a moved control, a new colour, a thicker outline or a
// changed word (many differing pixels in one place) fails.

#include "GoldenFiles.h"

#include "toolkit/ui/PngFile.h"
#include "tools/toolkit-gallery/GallerySheets.h"

#include <gtest/gtest.h>

#include <random>

namespace
{
constexpr int channelTolerance = 24;
constexpr double maxDifferingFraction = 0.0005;
constexpr int tileSize = 32;
constexpr int maxDifferingPerTile = 48;

struct Difference
{
    bool sizeDiffers = false;
    int differing = 0, total = 0, worstTile = 0, worstChannel = 0;

    bool acceptable() const
    {
        return ! sizeDiffers && differing <= maxDifferingFraction * total && worstTile <= maxDifferingPerTile;
    }

    juce::String describe() const
    {
        if (sizeDiffers)
            return "the picture's size changed";
        return juce::String (differing) + " of " + juce::String (total) + " pixels differ (at most "
               + juce::String ((int) (maxDifferingFraction * total)) + "), up to " + juce::String (worstTile) + " in one "
               + juce::String (tileSize) + "-pixel tile (at most " + juce::String (maxDifferingPerTile)
               + "); the largest channel difference is " + juce::String (worstChannel);
    }
};

int channelDistance (juce::Colour a, juce::Colour b)
{
    return std::max ({ std::abs ((int) a.getAlpha() - (int) b.getAlpha()), std::abs ((int) a.getRed() - (int) b.getRed()),
                       std::abs ((int) a.getGreen() - (int) b.getGreen()), std::abs ((int) a.getBlue() - (int) b.getBlue()) });
}

/** Compares two pictures; when `diff` is given it receives the differing pixels in red. */
Difference compare (const juce::Image& reference, const juce::Image& actual, juce::Image* diff = nullptr)
{
    Difference d;
    if (reference.getBounds() != actual.getBounds())
    {
        d.sizeDiffers = true;
        return d;
    }

    const int width = reference.getWidth(), height = reference.getHeight();
    const int tilesAcross = (width + tileSize - 1) / tileSize;
    std::vector<int> tiles ((size_t) (tilesAcross * ((height + tileSize - 1) / tileSize)), 0);
    if (diff != nullptr)
        *diff = juce::Image (juce::Image::ARGB, width, height, true);

    d.total = width * height;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            const int distance = channelDistance (reference.getPixelAt (x, y), actual.getPixelAt (x, y));
            d.worstChannel = std::max (d.worstChannel, distance);
            if (distance <= channelTolerance)
                continue;
            ++d.differing;
            auto& tile = tiles[(size_t) ((y / tileSize) * tilesAcross + x / tileSize)];
            d.worstTile = std::max (d.worstTile, ++tile);
            if (diff != nullptr)
                diff->setPixelAt (x, y, juce::Colours::red);
        }
    return d;
}

bool writePng (const juce::Image& image, const juce::File& file)
{
    file.getParentDirectory().createDirectory();
    return quarzel::ui::writePngFile (image, file);
}

juce::Image sheetNamed (sorvane::tools::GalleryProcessor& processor, const char* name)
{
    for (const auto& picture : sorvane::tools::galleryPictures (processor))
        if (juce::String (picture.fileName) == name)
            return picture.paint();
    return {};
}
} // namespace

TEST (GoldenPictures, EveryGallerySheetLooksAsItsReference)
{
    namespace golden = sorvane::test::golden;
    sorvane::tools::GalleryProcessor processor;
    for (const auto& picture : sorvane::tools::galleryPictures (processor))
    {
        SCOPED_TRACE (picture.fileName);
        const auto file = golden::referenceFolder().getChildFile ("gallery").getChildFile (picture.fileName);
        const auto actual = picture.paint();

        if (golden::regenerating())
        {
            ASSERT_TRUE (writePng (actual, file)) << file.getFullPathName();
        }

        ASSERT_TRUE (file.existsAsFile()) << "missing golden picture " << file.getFullPathName()
                                          << " (SORVANE_REGENERATE_GOLDEN=1 makes it)";
        const auto reference = juce::ImageFileFormat::loadFrom (file);
        ASSERT_TRUE (reference.isValid()) << "cannot read " << file.getFullPathName();

        juce::Image diff;
        const auto difference = compare (reference, actual, &diff);
        if (! difference.acceptable())
        {
            const auto seen = golden::failureFolder().getChildFile ("gallery");
            writePng (actual, seen.getChildFile (picture.fileName));
            if (diff.isValid())
                writePng (diff, seen.getChildFile (juce::String ("diff-") + picture.fileName));
            ADD_FAILURE() << difference.describe() << "\n(this run's picture and the differing pixels: "
                          << seen.getFullPathName() << ")";
        }
    }
}

TEST (GoldenPictures, TheComparisonToleratesStrayPixelsAndCatchesRealChanges)
{
    sorvane::tools::GalleryProcessor processor;
    const auto reference = sheetNamed (processor, "knobs.png");
    ASSERT_TRUE (reference.isValid());
    EXPECT_TRUE (compare (reference, reference.createCopy()).acceptable());

    // Every channel a few levels off (anti-aliasing of another rasteriser build): passes.
    auto nudged = reference.createCopy();
    for (int y = 0; y < nudged.getHeight(); ++y)
        for (int x = 0; x < nudged.getWidth(); ++x)
        {
            const auto c = nudged.getPixelAt (x, y);
            // clang-format off
            nudged.setPixelAt (x, y, juce::Colour ((juce::uint8) std::min (255, c.getRed() + 8), c.getGreen(),
                                                   (juce::uint8) std::max (0, c.getBlue() - 8), c.getAlpha()));
            // clang-format on
        }
    EXPECT_TRUE (compare (reference, nudged).acceptable()) << compare (reference, nudged).describe();

    // A scatter of stray pixels (0.03 %): passes.
    const uint32_t seed = 2024;
    SCOPED_TRACE ("stray pixel seed " + std::to_string (seed));
    std::mt19937 random (seed);
    auto scattered = reference.createCopy();
    for (int i = 0; i < (int) (0.0003 * reference.getWidth() * reference.getHeight()); ++i)
        scattered.setPixelAt ((int) (random() % (uint32_t) reference.getWidth()),
                              (int) (random() % (uint32_t) reference.getHeight()), juce::Colours::magenta);
    EXPECT_TRUE (compare (reference, scattered).acceptable()) << compare (reference, scattered).describe();

    // Real changes: a 20 x 10 patch repainted (a changed word or dot), the whole
    // sheet one pixel to the right, another size.
    auto patched = reference.createCopy();
    {
        juce::Graphics g (patched);
        g.setColour (juce::Colours::white);
        g.fillRect (300, 150, 20, 10);
    }
    EXPECT_FALSE (compare (reference, patched).acceptable());

    juce::Image shifted (juce::Image::ARGB, reference.getWidth(), reference.getHeight(), true);
    {
        juce::Graphics g (shifted);
        g.drawImageAt (reference, 1, 0);
    }
    EXPECT_FALSE (compare (reference, shifted).acceptable());
    EXPECT_FALSE (compare (reference, reference.rescaled (reference.getWidth() - 1, reference.getHeight())).acceptable());
}
