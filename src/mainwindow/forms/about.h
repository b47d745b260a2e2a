#pragma once

#include <QDialog>
#include <QImage>

class QLabel;
class QPushButton;

namespace quenlix {

// The About box: the product's picture, name, version, its licence and the credits of the works it
// is built on. Made anew for every showing; OK closes it.
class TAboutForm : public QDialog {
    Q_OBJECT

public:
    explicit TAboutForm(QWidget* parent = nullptr);

    // The 97 x 97 picture of the product: a play sign on a strip of film beside a small player,
    // drawn here rather than stored, so that it is the program's own.
    static QImage ProductPicture();

public Q_SLOTS:
    void Button1Click();

private:
    QLabel* Image1;
    QLabel* Label1;
    QLabel* Label2;
    QLabel* Label3;
    QLabel* CreditsLabel;
    QPushButton* Button1;
};

}  // namespace quenlix
