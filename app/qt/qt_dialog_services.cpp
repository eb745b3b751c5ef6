#include "app/qt/qt_dialog_services.h"

#include "app/qt/main_dialog.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMetaObject>
#include <QThread>

#include <condition_variable>
#include <memory>
#include <mutex>

namespace {

QString toQString(const std::u16string& text)
{
    return QString::fromStdU16String(text);
}

QString controlText(QWidget* widget)
{
    if (auto* edit = qobject_cast<QLineEdit*>(widget))
        return edit->text();
    if (auto* button = qobject_cast<QAbstractButton*>(widget))
        return button->text();
    if (auto* label = qobject_cast<QLabel*>(widget))
        return label->text();
    return QString();
}

QMessageBox* makeBox(QWidget* owner, const std::u16string& text, const std::u16string& caption, int buttons)
{
    QMessageBox::StandardButtons choice = QMessageBox::Ok;
    if (buttons == MB_OKCANCEL)
        choice |= QMessageBox::Cancel;
    auto* box = new QMessageBox(QMessageBox::NoIcon, toQString(caption), toQString(text), choice, owner);
    box->setTextFormat(Qt::PlainText);
    box->setDefaultButton(QMessageBox::Ok);
    return box;
}

// Closing a box any other way than with OK counts as Cancel; a box with only
// OK answers OK however it is closed.
int answerOf(int buttons, int finishedWith)
{
    if (buttons != MB_OKCANCEL)
        return IDOK;
    return finishedWith == QMessageBox::Ok ? IDOK : IDCANCEL;
}

// The worker's side of a box that the dialog thread shows.
struct BoxAnswer {
    std::mutex lock;
    std::condition_variable closed;
    bool done = false;
    int result = IDOK;
};

} // namespace

QtDialogServices::QtDialogServices(MainDialog* dialog) : dialog_(dialog) {}

bool QtDialogServices::onDialogThread() const
{
    return QThread::currentThread() == dialog_->thread();
}

void QtDialogServices::applyOnDialogThread(const std::function<void()>& action)
{
    if (onDialogThread())
        action();
    else
        QMetaObject::invokeMethod(dialog_, action, Qt::BlockingQueuedConnection);
}

void QtDialogServices::setItemText(int controlId, const std::u16string& text)
{
    applyOnDialogThread([&] {
        QWidget* widget = dialog_->control(controlId);
        QString shown = toQString(text);
        if (auto* edit = qobject_cast<QLineEdit*>(widget))
            edit->setText(shown);
        else if (auto* button = qobject_cast<QAbstractButton*>(widget))
            button->setText(shown);
        else if (auto* label = qobject_cast<QLabel*>(widget))
            label->setText(shown);
    });
}

int QtDialogServices::messageBox(const std::u16string& text, const std::u16string& caption, int buttons)
{
    if (!onDialogThread())
        return workerMessageBox(text, caption, buttons);
    std::unique_ptr<QMessageBox> box(makeBox(dialog_, text, caption, buttons));
    return answerOf(buttons, box->exec());
}

// The box is shown without a modal loop on the dialog thread, so the dialog
// keeps answering its buttons; only the worker waits for the answer.
int QtDialogServices::workerMessageBox(const std::u16string& text, const std::u16string& caption, int buttons)
{
    auto answer = std::make_shared<BoxAnswer>();
    applyOnDialogThread([&] {
        QMessageBox* box = makeBox(dialog_, text, caption, buttons);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setWindowModality(Qt::NonModal);
        QObject::connect(box, &QDialog::finished, box, [answer, buttons](int finishedWith) {
            std::lock_guard<std::mutex> guard(answer->lock);
            answer->result = answerOf(buttons, finishedWith);
            answer->done = true;
            answer->closed.notify_all();
        });
        box->show();
    });
    std::unique_lock<std::mutex> guard(answer->lock);
    answer->closed.wait(guard, [&] { return answer->done; });
    return answer->result;
}

unsigned QtDialogServices::itemUnsigned(int controlId, bool* converted)
{
    QString text;
    applyOnDialogThread([&] { text = controlText(dialog_->control(controlId)); });
    return parseDialogUnsigned(text.toStdU16String(), converted);
}

int QtDialogServices::checkState(int controlId)
{
    int state = 0;
    applyOnDialogThread([&] {
        if (auto* box = qobject_cast<QCheckBox*>(dialog_->control(controlId)))
            state = box->isChecked() ? BST_CHECKED : 0;
    });
    return state;
}

void QtDialogServices::endDialog(int result)
{
    applyOnDialogThread([&] { dialog_->done(result); });
}
