// The resources linked into the program: the window icon and the version.

#include "galbures_version.h"

#include <QImage>
#include <QSet>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>

namespace {

// A missing resource gives a null QImage, and converting it gives a null image again, so the first
// test checks for that. Each call loads the icon afresh.
QImage windowIcon()
{
    return QImage(QStringLiteral(":/icons/galbures.png")).convertToFormat(QImage::Format_ARGB32);
}

TEST(WindowIcon, Is32By32InAtMost16Colours)
{
    const QImage icon = windowIcon();
    ASSERT_FALSE(icon.isNull()) << "icon not linked into the executable";
    EXPECT_EQ(icon.size(), QSize(32, 32));
    QSet<QRgb> colours;
    // Counts distinct ARGB values, alpha included: full transparency uses up one of the 16, and
    // one hue at two opacities counts twice.
    for (int y = 0; y < icon.height(); ++y)
        for (int x = 0; x < icon.width(); ++x)
            colours.insert(icon.pixel(x, y));
    EXPECT_LE(colours.size(), 16);
}

// A pixel, as x then y from the top left corner, and the 0xAARRGGBB value expected there.
// 0xff00ffff is opaque with red 0, green and blue full: cyan.
struct IconSpot {
    const char *name;
    QPoint pixel;
    QRgb colour;
};

void PrintTo(const IconSpot &spot, std::ostream *out) { *out << spot.name; }

class WindowIconSpot : public ::testing::TestWithParam<IconSpot> { };

TEST_P(WindowIconSpot, ShowsTheThreeOutlinedDiscs)
{
    EXPECT_EQ(windowIcon().pixel(GetParam().pixel), GetParam().colour);
}

const IconSpot iconSpots[] = {
    {"transparent_corner", {0, 0}, 0x00000000},
    {"transparent_lower_right", {31, 31}, 0x00000000},
    {"large_yellow_upper_left", {8, 8}, 0xffffff00},
    {"yellow_outline_left", {2, 11}, 0xff000000},
    {"cyan_lower_right", {25, 22}, 0xff00ffff},
    {"green_overlap", {18, 15}, 0xff00ff00},
    {"small_magenta_below", {9, 27}, 0xffff00ff},
    {"magenta_outline_bottom", {9, 31}, 0xff000000},
};
// GoogleTest accepts only letters, digits and underscores in these names, and each must be unique
// in the suite.
INSTANTIATE_TEST_SUITE_P(Spots, WindowIconSpot, ::testing::ValuesIn(iconSpots),
                         [](const auto &info) { return std::string(info.param.name); });

// The project's version in three parts, and in the four of a Windows
// version resource.
TEST(Version, ComesFromTheProject)
{
    const std::string project = GALBURES_VERSION;
    EXPECT_EQ(galbures::kVersion, project);
    std::string fourParts = project;
    while (std::count(fourParts.begin(), fourParts.end(), '.') < 3)
        fourParts += ".0";
    EXPECT_EQ(galbures::kFileVersion, fourParts);
}

// ASSERT_TRUE needs a void function, so a file that can't be opened is recorded here and an empty
// string returned, in which the caller's searches then fail too.
std::string ReadResource(const std::string &name)
{
    std::ifstream in(std::string(GALBURES_RESOURCES_DIR) + '/' + name);
    EXPECT_TRUE(in) << name << " is not among the resources";
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The name the program gives the desktop is the one its desktop entry,
// metainfo and icon are installed under.
TEST(DesktopFileName, NamesTheShippedDesktopEntryAndMetainfo)
{
    const std::string id = galbures::kDesktopFileName;
    const std::string entry = ReadResource(id + ".desktop");
    // The newlines on both sides make the match a whole line, so a longer icon name doesn't pass.
    EXPECT_NE(entry.find("\nIcon=" + id + "\n"), std::string::npos) << entry;
    const std::string metainfo = ReadResource(id + ".metainfo.xml");
    EXPECT_NE(metainfo.find("<id>" + id + "</id>"), std::string::npos);
    EXPECT_NE(metainfo.find(">" + id + ".desktop</launchable>"), std::string::npos);
}

} // namespace
