#pragma once

#include <QPixmap>

// The 32 x 32 picture of the base's document folders.
QPixmap FolderPicture();
// The 48 x 32 picture of the search of a base: the folder and a magnifying glass.
QPixmap SearchPicture();
