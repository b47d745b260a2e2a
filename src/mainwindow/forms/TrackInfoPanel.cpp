#include "mainwindow/forms/TrackInfoPanel.h"

#include <QFontMetrics>
#include <QLabel>

#include <algorithm>

namespace quenlix {

namespace {

// As the rows of the panel above.
constexpr int kRow = 15;
constexpr int kLeft = 8;
constexpr int kTop = 2;

}  // namespace

TTrackInfoPanel::TTrackInfoPanel(QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("TracksPanel"));
    heading_ = new QLabel(QStringLiteral("Tracks"), this);
    heading_->setObjectName(QStringLiteral("TracksHeading"));
    heading_->setProperty("infoHeading", true);
    QFont bold = heading_->font();
    bold.setBold(true);
    heading_->setFont(bold);
    text_ = new QLabel(this);
    text_->setObjectName(QStringLiteral("TracksInfo"));
    text_->setProperty("infoValue", true);
    text_->setTextFormat(Qt::PlainText);
    text_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    text_->setAccessibleName(QStringLiteral("Tracks"));
    setFixedHeight(0);
    hide();
}

int TTrackInfoPanel::WantedHeight() const {
    if (lines_.isEmpty()) return 0;
    const int shown = static_cast<int>(std::min<qsizetype>(lines_.size(), kShownLines));
    return kTop + kRow + 2 + shown * QFontMetrics(text_->font()).lineSpacing() + 4;
}

void TTrackInfoPanel::ShowLines(const QStringList& lines) {
    lines_ = lines;
    const int width = 265 - 2 * kLeft;
    QStringList shown = lines.mid(0, kShownLines);
    if (lines.size() > kShownLines) {
        shown = lines.mid(0, kShownLines - 1);
        shown << QStringLiteral("and %1 more").arg(lines.size() - (kShownLines - 1));
    }
    const QFontMetrics metrics(text_->font());
    for (QString& line : shown) line = metrics.elidedText(line, Qt::ElideRight, width);
    text_->setText(shown.join(QLatin1Char('\n')));
    text_->setToolTip(lines.join(QLatin1Char('\n')));
    text_->setAccessibleDescription(lines.join(QLatin1Char('\n')));
    heading_->setGeometry(kLeft, kTop, 110, kRow);
    text_->setGeometry(kLeft, kTop + kRow + 2, width,
                       static_cast<int>(shown.size()) * metrics.lineSpacing());
    setFixedHeight(WantedHeight());
    setVisible(!lines.isEmpty());
}

}  // namespace quenlix
