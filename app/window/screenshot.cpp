/*
 * Copies the shown frame and its colours, turns them into images and writes those as PNG files
 * under a free or chosen name. TakeScreenshot drives the rest: capture, then naming, then writing,
 * then the report. Naming and writing both get their file names from ScreenshotPaths, so the names
 * tested for being free are the ones later written. Nothing is kept between calls; numbering
 * starts again from the files found in the folder.
 */
#include "app/window/screenshot.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QStandardPaths>
#include <cstdio>
#include <cstring>
#include <span>
#include <string>

#include "base/safe_file.h"

namespace {
constexpr int kMaxNumber = 99999;

// The frame through its colour table, enlarged nearest-neighbour.
QImage PictureOf(const ScreenPicture& screen, u32 magnification) {
    QImage indexed(static_cast<int>(kScreenWidth), static_cast<int>(kScreenHeight), QImage::Format_Indexed8);
    QList<QRgb> colours(256);
    for (int i = 0; i < 256; ++i) {
        const RgbQuad& c = screen.colours[i];
        colours[i] = qRgb(c.rgbRed, c.rgbGreen, c.rgbBlue);
    }
    // The frame's bytes become pixel indices unchanged, so the table needs all 256 entries. Rows
    // are copied one at a time through scanLine because QImage decides its own row stride.
    indexed.setColorTable(colours);
    for (u32 y = 0; y < kScreenHeight; ++y)
        std::memcpy(indexed.scanLine(static_cast<int>(y)), screen.indices + y * kScreenWidth, kScreenWidth);
    const QImage picture = indexed.convertToFormat(QImage::Format_RGB888);
    if (magnification <= 1) return picture;
    const int m = static_cast<int>(magnification);
    return picture.scaled(picture.width() * m, picture.height() * m, Qt::IgnoreAspectRatio, Qt::FastTransformation);
}

// Encodes into memory first, so a picture that cannot be encoded never reaches the file system. On
// failure error holds only the reason; WriteScreenshot puts the path in front.
bool WritePng(const QImage& picture, const QString& path, QString& error) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (picture.isNull() || !picture.save(&buffer, "PNG")) {
        error = QStringLiteral("the picture could not be made");
        return false;
    }
    std::string reason;
    if (safe_file::WriteWholeFile(QFile::encodeName(path).toStdString(),
                                  std::span(reinterpret_cast<const u8*>(bytes.constData()), bytes.size()), reason))
        return true;
    error = QString::fromStdString(reason);
    return false;
}
}  // namespace

ScreenPicture CaptureScreen(const CScreenWnd& screen) {
    ScreenPicture picture;
    screen.CopyShownFrame(picture.indices);
    std::memcpy(picture.colours, screen.m_colorTable, sizeof picture.colours);
    return picture;
}

QStringList ScreenshotPaths(const QString& base, u32 magnification) {
    QStringList paths{base + QStringLiteral(".png")};
    if (magnification > 1) paths.append(base + QStringLiteral("-%1x.png").arg(magnification));
    return paths;
}

QString ScreenshotBaseOf(const QString& chosen) {
    // Any case of the ending is taken off: "a.PNG" gives "a", while "a.jpg" stays whole and later
    // becomes "a.jpg.png".
    return chosen.endsWith(QStringLiteral(".png"), Qt::CaseInsensitive) ? chosen.chopped(4) : chosen;
}

QString PicturesFolder() {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (folder.isEmpty()) folder = QDir::homePath() + QStringLiteral("/Pictures");
    // mkpath also succeeds when the folder already exists.
    return QDir().mkpath(folder) ? folder : QString();
}

QString NextScreenshotBase(const QString& folder, const QString& stem) {
    const QDir dir(folder);
    for (int number = 1; number <= kMaxNumber; ++number) {
        // Padded to at least three digits: 7 gives "stem-007", 1000 gives "stem-1000".
        const QString base = dir.filePath(QStringLiteral("%1-%2").arg(stem).arg(number, 3, 10, QLatin1Char('0')));
        // exists() follows links and is false for a dangling one, so the isSymLink test is what
        // keeps such a name counted as taken.
        bool free = true;
        // Every magnification's file: a screenshot taken at another one keeps its number.
        for (u32 m = 1; m <= 4 && free; ++m)
            for (const QString& path : ScreenshotPaths(base, m))
                free &= !QFileInfo::exists(path) && !QFileInfo(path).isSymLink();
        if (free) return base;
    }
    return QString();
}

bool WriteScreenshot(const ScreenPicture& screen, u32 magnification, const QString& base, QStringList& written,
                     QString& error) {
    const QStringList paths = ScreenshotPaths(base, magnification);
    // At magnification 3 this writes 160 x 144, then 480 x 432. The first failure stops the loop,
    // and files already written stay on disk and in written.
    for (int i = 0; i < paths.size(); ++i) {
        if (!WritePng(PictureOf(screen, i == 0 ? 1 : magnification), paths[i], error)) {
            error = paths[i] + QStringLiteral(": ") + error;
            return false;
        }
        written.append(paths[i]);
    }
    return true;
}

QString TakeScreenshot(const CScreenWnd& screen, const QString& cartridgePath,
                       const std::function<QString(const QString&)>& choose) {
    // Captured before choose runs, so the picture is of the moment of the command however long the
    // answer takes.
    const ScreenPicture picture = CaptureScreen(screen);
    const QString stem =
        cartridgePath.isEmpty() ? QStringLiteral("brisklet") : QFileInfo(cartridgePath).completeBaseName();
    const QString folder = PicturesFolder();
    // With no folder or no free number, base is empty and choose is offered the bare stem instead.
    QString base = folder.isEmpty() ? QString() : NextScreenshotBase(folder, stem);
    if (choose) {
        const QString chosen = choose((base.isEmpty() ? stem : base) + QStringLiteral(".png"));
        if (chosen.isEmpty()) return QString();
        base = ScreenshotBaseOf(chosen);
    }
    if (base.isEmpty()) {
        std::fprintf(stderr, "brisklet: no screenshot: the pictures folder %s cannot be made\n",
                     QStandardPaths::writableLocation(QStandardPaths::PicturesLocation).toLocal8Bit().constData());
        return QStringLiteral("No screenshot: the pictures folder cannot be made");
    }
    QStringList written;
    QString error;
    const bool saved = WriteScreenshot(picture, screen.m_magnification, base, written, error);
    // Reported before the failure check, since the first file may have been saved when the second
    // was not.
    for (const QString& path : written)
        std::fprintf(stderr, "brisklet: screenshot saved: %s\n", path.toLocal8Bit().constData());
    if (!saved) {
        std::fprintf(stderr, "brisklet: screenshot not saved: %s\n", error.toLocal8Bit().constData());
        return QStringLiteral("Screenshot not saved: ") + error;
    }
    // Success means each path was appended, and there is at least one, so front() is the picture
    // at its own size.
    return QStringLiteral("Screenshot saved: ") + QFileInfo(written.front()).fileName();
}
