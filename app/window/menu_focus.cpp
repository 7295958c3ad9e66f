#include "app/window/menu_focus.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QTimer>

void GiveKeysBackAfterMenus(QMenuBar& bar, QWidget& picture) {
    QPointer<QMenuBar> barAlive(&bar);
    QPointer<QWidget> pictureAlive(&picture);
    for (QAction* action : bar.actions()) {
        QMenu* menu = action->menu();
        if (!menu) continue;
        // Afterwards, not while the menu hides: moving to the next menu with the arrows
        // shows that one at once, and then the keys stay with the menus.
        QObject::connect(menu, &QMenu::aboutToHide, &bar, [barAlive, pictureAlive] {
            QTimer::singleShot(0, barAlive, [barAlive, pictureAlive] {
                if (!barAlive || !pictureAlive || QApplication::activePopupWidget()) return;
                if (barAlive->hasFocus()) pictureAlive->setFocus(Qt::OtherFocusReason);
            });
        });
    }
}
