#pragma once

#include <QImage>
#include <QPixmap>

// The 48-pixel application icon with its mask applied, composed once and shared by every
// window that shows it. A null picture when the resources cannot be read.
QPixmap icon48();

// The icon's greyscale mask as read from the resources: black opaque, white transparent.
QImage icon48mask();

