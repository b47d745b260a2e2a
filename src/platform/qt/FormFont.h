#pragma once

#include <QFont>

namespace quenlix {

// The font of the programs' forms: Tahoma at 8 point (11 pixels at 96 dots per inch). Where Tahoma
// is not installed, the desktop's sans serif at the same pixel size in its semi-condensed width,
// whose texts run about as wide as Tahoma's, so that texts fit the forms' fixed geometry.
QFont FormFont();

}  // namespace quenlix
