#pragma once

#include <QLabel>

namespace quenlix {

// A label for a file path: the text stays the whole path, and it is drawn broken anywhere (paths
// have few blanks) over as many lines as fit, the last line cut with an ellipsis when the path is
// longer still. The whole path is also its tool tip.
class TPathLabel : public QLabel {
    Q_OBJECT

public:
    explicit TPathLabel(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;
};

}  // namespace quenlix
