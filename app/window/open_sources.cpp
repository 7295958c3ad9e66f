#include "app/window/open_sources.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QMimeData>
#include <QUrl>

QString ChooseCartridgeFile() {
    QFileDialog dialog(nullptr, QString(), QString(), QStringLiteral("GameBoy Cartridges (*.gb *.GB)"));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.selectFile(QStringLiteral("*.gb"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return QString();
    return dialog.selectedFiles().first();
}

// A drop the window takes: one local file named *.gb, a regular file (no folder). Many
// files, or anything else, the window does not take: the pointer shows it.
QString DroppedCartridge(const QMimeData* data) {
    if (!data || !data->hasUrls() || data->urls().size() != 1) return QString();
    const QUrl url = data->urls().front();
    if (!url.isLocalFile()) return QString();
    const QFileInfo file(url.toLocalFile());
    if (file.suffix().compare(QStringLiteral("gb"), Qt::CaseInsensitive) != 0 || !file.isFile()) return QString();
    return file.absoluteFilePath();
}
