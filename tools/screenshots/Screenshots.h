#pragma once

#include <QString>

#include <functional>
#include <memory>

class QWidget;

namespace quenlix::screenshots {

// How a window looks in its program: the converter's windows get the converter's application-wide
// look, the uninstall feedback program's windows the plain platform look.
enum class Look { Converter, Plain };

// One window to photograph. `make` creates the window filled with sample content (not shown yet);
// the program shows it, lets it paint under the X server, grabs it to <out>/<name>.png and
// deletes it.
struct Shot {
    QString name;
    Look look = Look::Converter;
    std::function<std::unique_ptr<QWidget>()> make;
};

// Adds a shot to the program. Each area registers its windows from its own source file with a
// static Registration:
//
//     static const quenlix::screenshots::Registration reportBug{
//         {"report-bug", Look::Converter, [] { return std::make_unique<TfrmReportBug>(); }}};
class Registration {
public:
    explicit Registration(Shot shot);
};

// The converter's application-wide style sheet, as the converter applies it at start (Looks.cpp).
QString ConverterStyleSheet();

}  // namespace quenlix::screenshots
