#include "Screenshots.h"

namespace quenlix::screenshots {

// The converter's windows are photographed in the converter's look: return here the style sheet
// the converter applies to the whole application at start. Until the converter has one, its
// windows show the platform's look.
QString ConverterStyleSheet() {
    return QString();
}

}  // namespace quenlix::screenshots
