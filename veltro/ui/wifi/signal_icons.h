// The signal icons of the access-point list (resource numbers 204 to 209),
// drawn here: five rising bars, as many lit as the icon's step.
#pragma once

#include <QPixmap>

namespace veltro {

inline constexpr int kSignalIconSize = 32;

// The icon of resource number `icon_id` (204..209); an empty pixmap for any
// other number.
QPixmap SignalIcon(int icon_id);
// Bars lit in an icon: 0 for 204 up to 5 for 209.
int SignalIconBars(int icon_id);

}  // namespace veltro
