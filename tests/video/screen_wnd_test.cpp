// The screen without a window: colour table and palette, placement and magnification,
// the present/repaint bookkeeping seen by an attached view, and the start-up image.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/machine_fixture.h"
#include "video/screen_layout.h"
#include "video/screen_wnd.h"

namespace {

// Four numbers compared as one value. The defaulted equality compares left, top, width and height,
// so one EXPECT_EQ checks a whole placement, and a braced list is enough to build the expected
// one.
struct Rect {
    int left, top, width, height;
    bool operator==(const Rect&) const = default;
};

// Stands in for the attached window and only records what the screen asks of it. It never paints
// in answer to RequestRepaint, so a request stays pending until the test itself calls Present with
// a target. The counters only grow, which is why tests compare against a value taken earlier. The
// placement starts at -1 throughout, which no expected rectangle matches.
class RecordingView : public IScreenView {
public:
    void PlaceScreen(int left, int top, int width, int height) override { placed = {left, top, width, height}; }
    void RequestRepaint() override { ++repaints; }
    void FramePresented() override { ++presented; }
    Rect placed{-1, -1, -1, -1};
    int repaints = 0;
    int presented = 0;
};

// Captures one paint at a time. The pixels are copied, so a test may overwrite the screen's
// buffers afterwards and still compare what was drawn. The colour table is kept only as a pointer,
// since the tests check which table was passed and not its contents.
class RecordingTarget : public CPaintTarget {
public:
    void DrawFrame(const u8* indices, const RgbQuad* colours, u32 w, u32 h, u32 magnification) override {
        ++draws;
        // The length is always kFrameBytes, whatever w and h say, so indices must point at a
        // complete frame.
        frame.assign(indices, indices + kFrameBytes);
        colourTable = colours;
        width = w;
        height = h;
        // The parameter hides the member of the same name, so this-> is needed for the value to be
        // stored at all.
        this->magnification = magnification;
    }
    int draws = 0;
    std::vector<u8> frame;
    const RgbQuad* colourTable = nullptr;
    u32 width = 0, height = 0, magnification = 0;
};

// The frame buffer that drawing writes into. It can differ from Shown between a change to m_pBits
// and the next Present.
std::vector<u8> Bits(const CScreenWnd& screen) { return std::vector<u8>(screen.m_pBits, screen.m_pBits + kFrameBytes); }

// The frame a repaint would show, which Present without a target updates from m_pBits. Tests read
// both helpers to tell a change that was only drawn from one that was handed over.
std::vector<u8> Shown(const CScreenWnd& screen) {
    std::vector<u8> frame(kFrameBytes);
    screen.CopyShownFrame(frame.data());
    return frame;
}

TEST(ScreenWndTest, ColourTableAndPalette) {
    CScreenWnd screen;
    // Junk goes in first, so the zeros expected in entries 16 to 255 and in every reserved byte
    // have to be written by BuildColorTable and cannot be left over from construction.
    std::memset(screen.m_colorTable, 0xAB, sizeof screen.m_colorTable);
    screen.BuildColorTable();

    // Each row is red, green, blue. The greens run from dark to light while the other three groups
    // run from light to dark, and rows 12 to 15 repeat rows 8 to 11.
    const u8 rgb[16][3] = {
        {252, 252, 104}, {189, 189, 14},  {126, 126, 180}, {63, 63, 90},  // tinted
        {0, 63, 0},      {0, 126, 0},     {0, 189, 0},     {0, 252, 0},   // greens
        {252, 252, 252}, {189, 189, 189}, {126, 126, 126}, {63, 63, 63},  // greys
        {252, 252, 252}, {189, 189, 189}, {126, 126, 126}, {63, 63, 63},  // the renderers' shades
    };
    for (int i = 0; i < 256; ++i) {
        SCOPED_TRACE("entry " + std::to_string(i));
        const RgbQuad& q = screen.m_colorTable[i];
        // A null pointer marks an entry past the sixteen defined colours, for which the checks
        // below expect black.
        const u8* want = i < 16 ? rgb[i] : nullptr;
        EXPECT_EQ(q.rgbRed, want ? want[0] : 0);
        EXPECT_EQ(q.rgbGreen, want ? want[1] : 0);
        EXPECT_EQ(q.rgbBlue, want ? want[2] : 0);
        EXPECT_EQ(q.rgbReserved, 0);
    }

    EXPECT_TRUE(screen.m_palette.m_hasHandle);
    EXPECT_EQ(screen.m_palette.m_version, 0x300);
    for (int i = 0; i < 16; ++i) {
        SCOPED_TRACE("palette entry " + std::to_string(i));
        const PaletteEntry& e = screen.m_palette.m_entries[i];
        EXPECT_EQ(e.peRed, rgb[i][0]);
        EXPECT_EQ(e.peGreen, rgb[i][1]);
        EXPECT_EQ(e.peBlue, rgb[i][2]);
        EXPECT_EQ(e.peFlags, 0);
    }
}

TEST(ScreenWndTest, CreateScreenPlacesAndSizesByTheMagnification) {
    for (u32 magnification : {1u, 2u, 3u, 4u}) {
        SCOPED_TRACE("magnification " + std::to_string(magnification));
        CScreenWnd screen;
        RecordingView view;
        screen.AttachView(&view);
        // Taken before CreateScreen, because the pixel memory must already exist then and must not
        // move: code that holds the pointer keeps drawing into the same buffer.
        u8* const bits = screen.m_pBits;
        screen.CreateScreen(160, 144, -1, magnification);

        // Only the size scales, the corner stays at 16, 16. Magnification 3 gives 480 by 432,
        // while m_width and m_height remain 160 and 144.
        const Rect expected{16, 16, static_cast<int>(160 * magnification), static_cast<int>(144 * magnification)};
        EXPECT_EQ((Rect{screen.Left(), screen.Top(), screen.Width(), screen.Height()}), expected);
        EXPECT_EQ(view.placed, expected);
        EXPECT_EQ(screen.m_width, 160u);
        EXPECT_EQ(screen.m_height, 144u);
        EXPECT_EQ(screen.m_direction, -1);
        EXPECT_EQ(screen.m_magnification, magnification);
        // The frame buffer is 160 x 144 whatever the magnification.
        EXPECT_TRUE(screen.m_bitmap.m_hasHandle);
        EXPECT_EQ(screen.m_bitmap.m_width, 160u);
        EXPECT_EQ(screen.m_bitmap.m_height, 144u);
        EXPECT_EQ(screen.m_pBits, bits);
        EXPECT_EQ(screen.m_colorTable[1].rgbBlue, 14);  // the colour table is built
    }
}

TEST(ScreenWndTest, SetMagnificationResizesAtTheSameCornerAndRepaints) {
    CScreenWnd screen;
    RecordingView view;
    screen.AttachView(&view);
    screen.CreateScreen(160, 144, -1, 2);
    ASSERT_EQ(view.placed, (Rect{16, 16, 320, 288}));
    u8* const bits = screen.m_pBits;
    // Value 9 is handed over by Present and then painted once, so the loop starts with a known
    // shown frame and no repaint outstanding.
    std::memset(screen.m_pBits, 9, kFrameBytes);
    screen.Present();
    RecordingTarget paint;
    screen.Present(&paint);  // the pending repaint is done

    // Starting from 2, the order shrinks, grows twice and returns to the first size, so every step
    // is a real change.
    const struct {
        u32 magnification;
        Rect placed;
    } cases[] = {{1, {16, 16, 160, 144}}, {3, {16, 16, 480, 432}}, {4, {16, 16, 640, 576}}, {2, {16, 16, 320, 288}}};
    for (const auto& c : cases) {
        SCOPED_TRACE("magnification " + std::to_string(c.magnification));
        // Read afresh in each round. The paint that ends a round clears the request, so the next
        // change is expected to add exactly one.
        const int repaints = view.repaints;
        screen.SetMagnification(c.magnification);
        EXPECT_EQ(view.placed, c.placed);
        EXPECT_EQ((Rect{screen.Left(), screen.Top(), screen.Width(), screen.Height()}), c.placed);
        EXPECT_EQ(view.repaints, repaints + 1);
        EXPECT_EQ(screen.m_pBits, bits);
        EXPECT_EQ(screen.m_bitmap.m_width, 160u);
        EXPECT_EQ(screen.m_bitmap.m_height, 144u);

        // The repaint shows the last frame at the new size, not 1:1.
        screen.Present(&paint);
        EXPECT_EQ(paint.magnification, c.magnification);
        EXPECT_EQ(paint.frame, std::vector<u8>(kFrameBytes, 9));
    }
}

TEST(ScreenWndTest, PresentHandsOverFramesAndCoalescesRepaints) {
    CScreenWnd screen;
    RecordingView view;
    screen.AttachView(&view);
    screen.CreateScreen(160, 144, -1, 2);
    // The baseline keeps the counts below independent of any request made while the screen was
    // created.
    const int repaintsBefore = view.repaints;

    std::vector<u8> first(kFrameBytes);
    // Pixel i holds i mod 16, so pixel 17 holds 1. All sixteen indices occur, and a copy that
    // slipped by one byte would not match.
    for (u32 i = 0; i < kFrameBytes; ++i) first[i] = static_cast<u8>(i % 16);
    std::memcpy(screen.m_pBits, first.data(), kFrameBytes);
    for (int i = 0; i < 3; ++i) screen.Present();
    EXPECT_EQ(view.presented, 3);
    EXPECT_EQ(screen.PresentedFrames(), 3u);
    EXPECT_EQ(view.repaints, repaintsBefore + 1);  // one request while it is pending
    EXPECT_EQ(Shown(screen), first);

    // Drawing into the frame buffer does not change what a repaint shows.
    std::memset(screen.m_pBits, 15, kFrameBytes);
    RecordingTarget paint;
    // Given a target, Present draws the copy made by the last Present without one. The buffer now
    // holds 15 everywhere, yet the paint must still deliver the first pattern.
    screen.Present(&paint);
    EXPECT_EQ(paint.draws, 1);
    EXPECT_EQ(paint.frame, first);
    EXPECT_EQ(paint.colourTable, screen.m_colorTable);
    EXPECT_EQ(paint.width, 160u);
    EXPECT_EQ(paint.height, 144u);
    EXPECT_EQ(paint.magnification, 2u);
    EXPECT_EQ(view.presented, 3);  // a repaint is not a presented frame

    // The repaint cleared the pending flag: the next frame asks again.
    screen.Present();
    EXPECT_EQ(view.repaints, repaintsBefore + 2);
    screen.Present(&paint);
    EXPECT_EQ(paint.draws, 2);
    EXPECT_EQ(paint.frame, std::vector<u8>(kFrameBytes, 15));
}

TEST(ScreenWndTest, PresentDoesNothingBeforePaletteAndBitmapExist) {
    // Tries both forms of Present on a screen that lacks the palette, the bitmap or both, and
    // expects no notification, no drawing and no counted frame.
    auto nothingHappens = [](CScreenWnd& screen) {
        RecordingView view;
        RecordingTarget paint;
        screen.AttachView(&view);
        screen.Present();
        screen.Present(&paint);
        EXPECT_EQ(view.presented, 0);
        EXPECT_EQ(view.repaints, 0);
        EXPECT_EQ(paint.draws, 0);
        EXPECT_EQ(screen.PresentedFrames(), 0u);
        // The view is local to this lambda while the screen lives on and is used again below, so
        // it must be detached before it goes out of scope.
        screen.AttachView(nullptr);
    };
    CScreenWnd fresh;
    nothingHappens(fresh);
    // BuildColorTable supplies the palette and CreateFrameBuffer the bitmap. Each is tried alone
    // because either one missing must be enough to stop Present.
    CScreenWnd paletteOnly;
    paletteOnly.BuildColorTable();
    nothingHappens(paletteOnly);
    CScreenWnd bitmapOnly;
    bitmapOnly.CreateFrameBuffer();
    nothingHappens(bitmapOnly);

    // With both it presents.
    bitmapOnly.BuildColorTable();
    RecordingView view;
    bitmapOnly.AttachView(&view);
    bitmapOnly.Present();
    EXPECT_EQ(view.presented, 1);
}

TEST(ScreenWndTest, StartupImageFillsTheLeadingPixels) {
    test::ScratchDir dir;
    // Ten bytes more than the 160 x 144 = 23040 of a frame, for the case with a file that is too
    // long. Neighbouring bytes differ by 7, so a shifted read shows.
    std::vector<u8> image(23050);
    for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<u8>(i * 7 + 3);
    // Bytes a text-mode read could translate: stored as they are.
    image[0] = 0x0D;
    image[1] = 0x0A;
    image[2] = 0x1A;

    const struct {
        std::string name;
        long size;  // -1: no file
        u32 loaded;
    } cases[] = {{"absent", -1, 0},     {"empty", 0, 0},         {"10 bytes", 10, 10},
                 {"one row", 160, 160}, {"whole", 23040, 23040}, {"longer", 23050, 23040}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove("dmp.raw");
        // Writes the first c.size bytes of the image. The last case writes all 23050, which is
        // what the comparison after the loop relies on.
        if (c.size >= 0) test::WriteBinaryFile("dmp.raw", std::vector<u8>(image.begin(), image.begin() + c.size));

        CScreenWnd screen;
        RecordingView view;
        screen.AttachView(&view);
        screen.CreateScreen(160, 144, -1, 1);
        // A filler for the part the file does not reach: with the 10-byte file, the remaining
        // 23030 pixels must still hold 0x77.
        std::memset(screen.m_pBits, 0x77, kFrameBytes);
        screen.Present();
        RecordingTarget paint;
        screen.Present(&paint);  // nothing pending now

        screen.LoadStartupImage();
        std::vector<u8> expected(kFrameBytes, 0x77);
        std::memcpy(expected.data(), image.data(), c.loaded);
        EXPECT_EQ(Bits(screen), expected);
        // No Present follows the load, so LoadStartupImage itself has to update the shown copy as
        // well as the frame buffer.
        EXPECT_EQ(Shown(screen), expected);
        // The Present above accounts for one request. A load that yields at least one byte adds a
        // second, while an absent or empty file adds none.
        EXPECT_EQ(view.repaints, c.loaded ? 2 : 1);
        // Nothing is read past the frame buffer.
        EXPECT_EQ(screen.m_width, 160u);
        EXPECT_EQ(screen.m_height, 144u);
        EXPECT_EQ(screen.m_direction, -1);
        EXPECT_EQ(screen.m_magnification, 1u);

        screen.Present(&paint);
        EXPECT_EQ(paint.frame, expected);
        screen.AttachView(nullptr);
    }
    // The file is only read.
    EXPECT_EQ(test::ReadBinaryFile("dmp.raw"), image);
}

}  // namespace

// The installed start-up image stands in only when the current directory has no "dmp.raw";
// one there, even an empty one, comes first.
TEST(ScreenWndTest, StartupImageFallsBackOnlyWithoutOneInTheCurrentDirectory) {
    test::ScratchDir dir;
    std::filesystem::create_directory("installed");
    // An absolute path, so it names the same file whatever the current directory is, and stays
    // distinct from the "dmp.raw" looked up there.
    const std::string fallback = (std::filesystem::current_path() / "installed" / "dmp.raw").string();
    // Each source has its own fill value, so the pixels tell which file was used: 9 for the
    // current directory, 12 for the installed one, 0x77 for neither.
    const std::vector<u8> here(kFrameBytes, 9), installed(kFrameBytes, 12), empty, untouched(kFrameBytes, 0x77);

    const struct {
        const char* name;
        const std::vector<u8>* hereFile;       // null: none
        const std::vector<u8>* installedFile;  // null: none
        bool fallbackGiven;
        const std::vector<u8>& shown;
    } cases[] = {
        {"only the installed one", nullptr, &installed, true, installed},
        {"both", &here, &installed, true, here},
        {"an empty one here", &empty, &installed, true, untouched},
        {"only the current directory's", &here, nullptr, true, here},
        {"neither", nullptr, nullptr, true, untouched},
        {"installed one, but no fallback given", nullptr, &installed, false, untouched},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove("dmp.raw");
        // Earlier rounds leave files behind, so both places are emptied before this case writes
        // its own. Removing a file that does not exist is not an error.
        std::filesystem::remove(fallback);
        if (c.hereFile) test::WriteBinaryFile("dmp.raw", *c.hereFile);
        if (c.installedFile) test::WriteBinaryFile(fallback, *c.installedFile);

        CScreenWnd screen;
        screen.CreateScreen(160, 144, -1, 1);
        std::memset(screen.m_pBits, 0x77, kFrameBytes);
        // Must come before the load, which is when the fallback is consulted.
        if (c.fallbackGiven) screen.SetStartupImageFallback(fallback);
        screen.LoadStartupImage();
        EXPECT_EQ(Bits(screen), c.shown);
    }
}

// ---- Colour schemes ----

namespace {

// Entry i's colour as red, green, blue.
std::vector<int> ColourOf(const CScreenWnd& screen, int i) {
    const RgbQuad& q = screen.m_colorTable[i];
    // Widened to int so that the result compares directly with the int tables in the tests.
    return {q.rgbRed, q.rgbGreen, q.rgbBlue};
}

}  // namespace

// Grey gives every layer the four greys, Green a green LCD's four shades, each index the
// shade it stands for (0-3 and 8-15 by index mod 4, the greens 4-7 dark to light); the
// entries above 15 stay black, the palette follows, and Original is the table as before.
TEST(ScreenWndTest, ColourSchemesGiveTheSameShadesOtherColours) {
    const std::vector<std::vector<int>> greys = {{252, 252, 252}, {189, 189, 189}, {126, 126, 126}, {63, 63, 63}};
    const std::vector<std::vector<int>> greens = {{155, 188, 15}, {139, 172, 15}, {48, 98, 48}, {15, 56, 15}};
    // Index 5 stands for shade 2, so it becomes {48, 98, 48} in Green and {126, 126, 126} in Grey.
    // Indices 4 to 7 count down because the original greens run from dark to light.
    const int shadeOf[16] = {0, 1, 2, 3, 3, 2, 1, 0, 0, 1, 2, 3, 0, 1, 2, 3};
    // A screen whose scheme is never set, kept as the reference for the return to Original at the
    // end of each round.
    CScreenWnd original;
    original.CreateScreen(160, 144, -1, 1);
    for (const auto& [scheme, shades] :
         {std::pair{ColourScheme::Grey, greys}, std::pair{ColourScheme::Green, greens}}) {
        SCOPED_TRACE(static_cast<int>(scheme));
        CScreenWnd screen;
        RecordingView view;
        screen.AttachView(&view);
        screen.CreateScreen(160, 144, -1, 1);
        std::memset(screen.m_pBits, 13, kFrameBytes);
        const int repaints = view.repaints;
        screen.SetColourScheme(scheme);
        EXPECT_EQ(screen.Colours(), scheme);
        EXPECT_EQ(view.repaints, repaints + 1);  // shown at once
        for (int i = 0; i < 256; ++i) {
            SCOPED_TRACE(i);
            const std::vector<int> black = {0, 0, 0};
            EXPECT_EQ(ColourOf(screen, i), i < 16 ? shades[shadeOf[i]] : black);
            if (i < 16) {
                // Comparing green alone is enough to identify the shade, since the four green
                // values differ within each scheme: 252, 189, 126, 63 and 188, 172, 98, 56.
                EXPECT_EQ(screen.m_palette.m_entries[i].peGreen, shades[shadeOf[i]][1]);
            }
        }
        EXPECT_EQ(Bits(screen), std::vector<u8>(kFrameBytes, 13));  // the indices never change
        screen.CreateScreen(160, 144, -1, 2);                       // a table built again keeps the scheme
        EXPECT_EQ(ColourOf(screen, 0), shades[0]);
        screen.SetColourScheme(ColourScheme::Original);
        for (int i = 0; i < 256; ++i) EXPECT_EQ(ColourOf(screen, i), ColourOf(original, i)) << i;
        screen.AttachView(nullptr);
    }
}

// Names must match exactly: another case, another spelling or a trailing space gives no value,
// leaving the caller to decide. A stored number always gives a scheme, with unknown ones read as
// Original.
TEST(ScreenWndTest, ColourSchemeNamesAndSettings) {
    EXPECT_EQ(ColourSchemeFromName("original"), ColourScheme::Original);
    EXPECT_EQ(ColourSchemeFromName("grey"), ColourScheme::Grey);
    EXPECT_EQ(ColourSchemeFromName("green"), ColourScheme::Green);
    for (const char* bad : {"", "Grey", "gray", "green ", "blue"})
        EXPECT_EQ(ColourSchemeFromName(bad), std::nullopt) << bad;
    const std::pair<u32, ColourScheme> settings[] = {{0, ColourScheme::Original},
                                                     {1, ColourScheme::Grey},
                                                     {2, ColourScheme::Green},
                                                     {3, ColourScheme::Original},
                                                     {0xFFFFFFFFu, ColourScheme::Original}};
    for (const auto& [stored, scheme] : settings) EXPECT_EQ(ColourSchemeFromSetting(stored), scheme) << stored;
    // Every scheme must survive being turned into its setting and back, so a scheme added to one
    // conversion has to be added to the other.
    for (const ColourScheme scheme : {ColourScheme::Original, ColourScheme::Grey, ColourScheme::Green})
        EXPECT_EQ(ColourSchemeFromSetting(SettingOfColourScheme(scheme)), scheme);
}

// After a refused cartridge: the start-up image again, over whatever the last game drew.
TEST(ScreenWndTest, ShowStartupImageAgain) {
    test::ScratchDir dir;
    CScreenWnd screen;
    screen.CreateScreen(160, 144, -1, 1);
    std::memset(screen.m_pBits, 14, kFrameBytes);
    // Hands the 14s over, so the shown copy holds the old game's picture too and the check below
    // cannot pass on a copy that was blank all along.
    screen.Present();
    screen.ShowStartupImage();  // none: the frame buffer's first content, all zero
    EXPECT_EQ(Shown(screen), std::vector<u8>(kFrameBytes, 0));
    // Shorter than a frame on purpose. Pixels 100 onwards must become 0 and not stay 14, so
    // ShowStartupImage clears the buffer before loading, whereas LoadStartupImage alone leaves the
    // rest as it was.
    std::vector<u8> image(100, 7);
    test::WriteBinaryFile("dmp.raw", image);
    std::memset(screen.m_pBits, 14, kFrameBytes);
    screen.Present();
    screen.ShowStartupImage();
    std::vector<u8> expected(kFrameBytes, 0);
    std::fill(expected.begin(), expected.begin() + 100, 7);
    EXPECT_EQ(Shown(screen), expected);
    EXPECT_EQ(Bits(screen), expected);
}

// ---- The picture's place on a real display ----

TEST(ScreenLayout, WholeFactorsCentred) {
    // The factor is the largest whole number at which 160 x 144 fits both ways, at most maxFactor
    // and at least 1. For 1920 x 1080 the width allows 12 and the height 7, so 7 gives 1120 x 1008
    // with margins of 400 and 36. A limit of 1 << 30 never takes effect here. When even factor 1
    // is too large, the centred position turns negative: (100 - 160) / 2 = -30.
    const struct {
        int width, height, maxFactor;
        PicturePlace place;
    } cases[] = {
        {320, 288, 2, {0, 0, 320, 288, 2}},               // the window at magnification 2
        {480, 432, 3, {0, 0, 480, 432, 3}},               // 2 at 150 %: three device pixels each
        {240, 216, 1, {40, 36, 160, 144, 1}},             // 1 at 150 %: one, centred
        {1920, 1080, 1 << 30, {400, 36, 1120, 1008, 7}},  // full screen
        {1280, 1024, 1 << 30, {80, 8, 1120, 1008, 7}},
        {800, 600, 1 << 30, {80, 12, 640, 576, 4}},
        {100, 50, 1 << 30, {-30, -47, 160, 144, 1}},  // too small: factor 1 all the same
        {0, 0, 0, {-80, -72, 160, 144, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        const PicturePlace place = PlacePicture(c.width, c.height, c.maxFactor);
        EXPECT_EQ(place.x, c.place.x);
        EXPECT_EQ(place.y, c.place.y);
        EXPECT_EQ(place.width, c.place.width);
        EXPECT_EQ(place.height, c.place.height);
        EXPECT_EQ(place.factor, c.place.factor);
    }
    // The product of magnification and ratio is rounded down, so 2 x 1.25 = 2.5 gives 2, then kept
    // between 1 and 4096: 1 x 0.5 is raised to 1, and the largest u32 times 3.0 is cut to 4096.
    const struct {
        u32 magnification;
        double ratio;
        int factor;
    } scalings[] = {{2, 1.5, 3},  {1, 1.5, 1},  {1, 1.25, 1},
                    {2, 1.25, 2}, {4, 1.25, 5}, {3, 2.0, 6},
                    {1, 0.5, 1},  {2, 1.0, 2},  {0xFFFFFFFFu, 3.0, 4096}};
    for (const auto& s : scalings)
        EXPECT_EQ(DevicePixelsPerScreenPixel(s.magnification, s.ratio), s.factor) << s.magnification << " " << s.ratio;
}
