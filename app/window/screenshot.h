// Screenshots: the frame on the screen as PNG pictures, in the colours it is shown in,
// once at its own size (160 x 144) and once at the window's magnification: a screenshot
// named BASE writes BASE.png and, at magnification m above 1, BASE-mx.png. Each file is
// written whole or not at all (base/safe_file.h).
#pragma once

#include <QString>
#include <QStringList>
#include <functional>

#include "base/types.h"
#include "video/screen_wnd.h"

// The frame on the screen and the colours it is shown in, at one moment.
struct ScreenPicture {
    u8 indices[kFrameBytes];
    RgbQuad colours[256];
};
ScreenPicture CaptureScreen(const CScreenWnd& screen);

// The files of the screenshot named base (a path without ".png").
QStringList ScreenshotPaths(const QString& base, u32 magnification);
// base for a path the user chose: without its ".png".
QString ScreenshotBaseOf(const QString& chosen);

// The pictures folder ($XDG_PICTURES_DIR, else ~/Pictures), made when missing; empty when
// it cannot be made.
QString PicturesFolder();
// folder/stem-NNN, the first number from 001 up whose files are all still free; empty when
// none is.
QString NextScreenshotBase(const QString& folder, const QString& stem);

// Writes the screenshot. The files written go to written; false when one could not be,
// with the reason in error.
bool WriteScreenshot(const ScreenPicture& picture, u32 magnification, const QString& base, QStringList& written,
                     QString& error);

// The screenshot commands: the frame of this moment at the screen's magnification, named
// after the cartridge (its image's path; "brisklet" without one) and numbered in the
// pictures folder, or where choose says when it is given (it is offered that numbered name;
// an empty answer is a cancel). What was saved, or why nothing was, is said on stderr, and
// in a few words for the screen in the result (empty after a cancel).
QString TakeScreenshot(const CScreenWnd& screen, const QString& cartridgePath,
                       const std::function<QString(const QString& suggested)>& choose);
