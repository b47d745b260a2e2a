#include "platform/qt/CopyableMessageBox.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QStyle>

#include <optional>

namespace quenlix {

namespace {

std::optional<QStyle::StandardPixmap> standardPixmap(Dialogs::Icon icon) {
    switch (icon) {
        case Dialogs::Icon::Information:
            return QStyle::SP_MessageBoxInformation;
        case Dialogs::Icon::Question:
            return QStyle::SP_MessageBoxQuestion;
        case Dialogs::Icon::Warning:
            return QStyle::SP_MessageBoxWarning;
        case Dialogs::Icon::Error:
            return QStyle::SP_MessageBoxCritical;
        case Dialogs::Icon::None:
            break;
    }
    return std::nullopt;
}

// The box is a message to notice, as QMessageBox is: assistive technology announces it as an
// alert, not as a plain dialog.
QAccessibleInterface* alertFactory(const QString& key, QObject* object) {
    if (key == QLatin1String(CopyableMessageBox::staticMetaObject.className()) && object &&
        object->isWidgetType())
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::AlertMessage);
    return nullptr;
}

}  // namespace

CopyableMessageBox::CopyableMessageBox(QWidget* owner, const QString& text, const QString& copyable,
                                       const QString& caption, Dialogs::Icon icon, int buttons)
    : QDialog(owner), offered_(buttons == 0 ? int(Dialogs::Ok) : buttons) {
    static const bool alertRole = [] {
        QAccessible::installFactory(alertFactory);
        return true;
    }();
    Q_UNUSED(alertRole);
    setObjectName(QStringLiteral("copyableMessageBox"));
    setWindowTitle(caption);
    setAccessibleDescription(text);

    auto* iconLabel = new QLabel(this);
    if (const auto pixmap = standardPixmap(icon)) {
        const int size = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
        iconLabel->setPixmap(style()->standardIcon(*pixmap, nullptr, this).pixmap(size, size));
    }
    iconLabel->setAlignment(Qt::AlignTop | Qt::AlignHCenter);

    auto* message = new QLabel(text, this);
    message->setObjectName(QStringLiteral("message"));
    message->setTextFormat(Qt::PlainText);
    message->setWordWrap(true);
    message->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto* copyBox = new QPlainTextEdit(this);
    copyBox->setObjectName(QStringLiteral("copyable"));
    copyBox->setAccessibleName(QStringLiteral("Details"));
    copyBox->setPlainText(copyable);
    copyBox->setReadOnly(true);
    copyBox->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    copyBox->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    copyBox->setTabChangesFocus(true);
    // One address or value is selected, ready to copy; a list of lines (files with their
    // reasons) is read first, so it starts unselected, breaks between words and gets more room,
    // within the screen.
    const bool list = copyable.contains(QLatin1Char('\n'));
    copyBox->setWordWrapMode(list ? QTextOption::WrapAtWordBoundaryOrAnywhere
                                  : QTextOption::WrapAnywhere);
    if (!list) copyBox->selectAll();
    const int lines = list ? 12 : 5;
    copyBox->setFixedHeight(copyBox->fontMetrics().lineSpacing() * lines +
                            2 * copyBox->frameWidth() +
                            2 * int(copyBox->document()->documentMargin()) + 2);
    copyBox->setMinimumWidth(400);

    QDialogButtonBox::StandardButtons qtButtons;
    if (offered_ & Dialogs::Ok) qtButtons |= QDialogButtonBox::Ok;
    if (offered_ & Dialogs::Yes) qtButtons |= QDialogButtonBox::Yes;
    if (offered_ & Dialogs::No) qtButtons |= QDialogButtonBox::No;
    if (offered_ & Dialogs::Cancel) qtButtons |= QDialogButtonBox::Cancel;
    auto* buttonBox = new QDialogButtonBox(qtButtons, this);
    connect(buttonBox, &QDialogButtonBox::clicked, this, [this, buttonBox](QAbstractButton* b) {
        switch (buttonBox->standardButton(b)) {
            case QDialogButtonBox::Ok:
                pressed_ = Dialogs::Ok;
                break;
            case QDialogButtonBox::Yes:
                pressed_ = Dialogs::Yes;
                break;
            case QDialogButtonBox::No:
                pressed_ = Dialogs::No;
                break;
            case QDialogButtonBox::Cancel:
                pressed_ = Dialogs::Cancel;
                break;
            default:
                break;
        }
        done(QDialog::Accepted);
    });

    auto* grid = new QGridLayout(this);
    grid->addWidget(iconLabel, 0, 0, 2, 1);
    grid->addWidget(message, 0, 1);
    grid->addWidget(copyBox, 1, 1);
    grid->addWidget(buttonBox, 2, 0, 1, 2);
    grid->setColumnStretch(1, 1);

    copyBox->setFocus();
}

void CopyableMessageBox::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    QAccessibleEvent alert(this, QAccessible::Alert);
    QAccessible::updateAccessibility(&alert);
}

int CopyableMessageBox::answer() const {
    if (pressed_ != 0) return pressed_;
    if (offered_ & Dialogs::Cancel) return Dialogs::Cancel;
    if (offered_ & Dialogs::No) return Dialogs::No;
    return Dialogs::Ok;
}

}  // namespace quenlix
