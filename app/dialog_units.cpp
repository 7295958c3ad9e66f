/*
 * Converts dialog units into pixels for a given font, and makes buttons and labels at the
 * resulting places as children of the dialog, which then owns them.
 */
#include "app/dialog_units.h"

#include <QDialog>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QString>

DialogUnits::DialogUnits(const QFont& font) {
    const QFontMetrics metrics(font);
    const QString alphabet = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    // 52 letters divided by 26 is twice the average width, so adding 1 before halving rounds: an
    // advance of 338 gives 13, then 7.
    m_baseX = (metrics.horizontalAdvance(alphabet) / 26 + 1) / 2;  // average width, rounded
    m_baseY = metrics.height();
    if (m_baseX < 1) m_baseX = 1;
    if (m_baseY < 1) m_baseY = 1;
}

QRect DialogUnits::Rect(int x, int y, int width, int height) const {
    // Multiplying first keeps the fraction until the end: with m_baseX 6, 7 units are 42 / 4 = 10
    // pixels.
    return QRect(x * m_baseX / 4, y * m_baseY / 8, width * m_baseX / 4, height * m_baseY / 8);
}

QSize DialogUnits::Size(int width, int height) const { return QSize(width * m_baseX / 4, height * m_baseY / 8); }

QPushButton* PlaceButton(QDialog* dialog, const QRect& where, const char* text, int id, bool isDefault) {
    auto* button = new QPushButton(QString::fromUtf8(text), dialog);
    button->setObjectName(QString::number(id));
    button->setGeometry(where);
    button->setDefault(isDefault);
    return button;
}

QLabel* PlaceText(QDialog* dialog, const QRect& where, const char* text) {
    auto* label = new QLabel(QString::fromUtf8(text), dialog);
    label->setGeometry(where);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}
