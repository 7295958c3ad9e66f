/*
 * Turns dialog template units into pixels and places a dialog's controls with them. DialogUnits
 * measures the font once, its rectangles go to PlaceButton and PlaceText, which make children
 * owned by the dialog, and FitDialog must come last because it measures the children already
 * placed.
 */
#include "app/window/dialog_units.h"

#include <algorithm>

#include <QDialog>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QString>

DialogUnits::DialogUnits(const QFont& font) {
    const QFontMetrics metrics(font);
    const QString alphabet = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    // The 52 letters divided by 26 give twice the average width, and adding 1 before halving
    // rounds it: 390 pixels give 15, then 16 / 2 = 8.
    m_baseX = (metrics.horizontalAdvance(alphabet) / 26 + 1) / 2;  // average width, rounded
    m_baseY = metrics.height();
    if (m_baseX < 1) m_baseX = 1;
    if (m_baseY < 1) m_baseY = 1;
}

QRect DialogUnits::Rect(int x, int y, int width, int height) const {
    // Multiplying before dividing keeps the fraction: with a base width of 7, 50 units are 350 / 4
    // = 87 pixels, where 7 / 4 first would leave 50.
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
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    const int lineHeight = label->fontMetrics().height();
    QRect place = where;
    // Room for less than two lines means a one-line text: at a line height of 15, a box 15 high
    // widens, while one 39 high wraps.
    if (where.height() < 2 * lineHeight) {
        place.setWidth(std::max(where.width(), label->sizeHint().width()));
        place.setHeight(std::max(where.height(), lineHeight));
    } else {
        label->setWordWrap(true);
        place.setHeight(std::max(where.height(), label->heightForWidth(where.width())));
    }
    label->setGeometry(place);
    return label;
}

void FitDialog(QDialog* dialog, QSize templateSize, int margin) {
    const QRect used = dialog->childrenRect();
    // right() is the last pixel inside, hence the 1: a control at 10, 90 wide, ends at 99, and a
    // margin of 7 needs 107.
    dialog->setFixedSize(std::max(templateSize.width(), used.right() + 1 + margin),
                         std::max(templateSize.height(), used.bottom() + 1 + margin));
}
