// The keys go back to the picture once a menu of the menu bar has closed, however it
// closed. Qt leaves the menu bar in its keyboard mode after Escape has closed a menu (the
// title stays lit and takes the keys), so the next Escape would only leave that mode
// instead of reaching the window, and the game's keys would need a click on the picture.
#pragma once

class QMenuBar;
class QWidget;

// For the menus the bar holds now; call it once they are all there.
void GiveKeysBackAfterMenus(QMenuBar& bar, QWidget& picture);
