// The pictures of the desktop program: splash, page banners, navigation icons, the contact
// button, the exit question badge and the application icon in its sizes.
#pragma once

#include <QString>

namespace artwork {

// Draws every picture and writes it as PNG into dir.
void writeAllPictures(const QString& dir);

} // namespace artwork
