// The program's own icon, drawn: a phone whose screen shows a four-grey
// landscape. The build turns it into the PNG files of the icon theme and into
// the pixels the program gives its window (app/AppIcon.h).
#pragma once

#include <QImage>

// The icon drawn at size x size pixels, premultiplied alpha.
QImage AppIconImage(int size);
