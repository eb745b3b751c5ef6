/*
 * Builds one icon from two compiled-in XPM images; Qt picks the size that fits.
 */
#include "app/qt/app_icon.h"

#include <QPixmap>

#include "app/resources/app_icon_16.xpm"
#include "app/resources/app_icon_32.xpm"

QIcon appIcon()
{
    QIcon icon;
    icon.addPixmap(QPixmap(app_icon_32_xpm));
    icon.addPixmap(QPixmap(app_icon_16_xpm));
    return icon;
}
