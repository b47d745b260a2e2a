#pragma once

#include <QFrame>
#include <QStringList>

class QLabel;

namespace quenlix {

// The file information panel's part for a file's sound and subtitle tracks, below its path: the
// heading "Tracks" and one short line per track (TrackLines), the ones a conversion takes marked.
// It takes no room for a file with nothing to choose. A line too long for the panel is cut with an
// ellipsis; beyond kShownLines lines the last one says how many more there are; the whole list is
// the tool tip.
class TTrackInfoPanel : public QFrame {
    Q_OBJECT

public:
    static constexpr int kShownLines = 6;

    explicit TTrackInfoPanel(QWidget* parent = nullptr);

    // Shows `lines` (none: the panel takes no room).
    void ShowLines(const QStringList& lines);
    // The lines shown, whole.
    const QStringList& Lines() const { return lines_; }
    // The height the panel needs for its lines: 0 without lines.
    int WantedHeight() const;

private:
    QLabel* heading_ = nullptr;
    QLabel* text_ = nullptr;
    QStringList lines_;
};

}  // namespace quenlix
