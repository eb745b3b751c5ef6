/*
 * Carries out a job's requests on the main dialog's widgets from whichever thread makes them.
 * Simple reads and writes run inside applyOnDialogThread, which holds the caller until the action
 * has run, so the lambdas may use the caller's locals by reference. A message box or device list
 * asked for by another thread takes two steps: a short action shows it, then the caller sleeps on
 * a shared BoxAnswer that the finished handler fills in. Both steps need the dialog thread to go
 * on handling events.
 */
#include "app/qt/qt_dialog_services.h"

#include "app/qt/main_dialog_window.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QFileDialog>
#include <QGridLayout>
#include <QInputDialog>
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
    // A null widget, as control() returns for an unknown id, fails each cast above and ends here
    // as an empty text too.
    return QString();
}

// Under a window manager a box is only as wide as its text, and the title
// bar cuts a longer caption ("A…g"): room for the caption in the title bar's
// bold font, the window icon and the title bar's buttons.
void widenForCaption(QMessageBox* box)
{
    QFont titleFont = QApplication::font("QMdiSubWindowTitleBar");
    titleFont.setBold(true);
    QFontMetrics metrics(titleFont);
    // The eight title heights stand for the icon and buttons: a caption 100 pixels wide in a font
    // 20 pixels high asks for 100 + 160 = 260 pixels.
    int width = metrics.horizontalAdvance(box->windowTitle()) + 8 * metrics.height();
    // The spacer takes a new last row across all columns with no height, so it sets a least width
    // and moves nothing. A layout that is not a grid leaves the box as it is.
    if (auto* grid = qobject_cast<QGridLayout*>(box->layout()))
        grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Fixed), grid->rowCount(), 0, 1,
            grid->columnCount());
}

QMessageBox* makeBox(QWidget* owner, const std::u16string& text, const std::u16string& caption, int buttons)
{
    QMessageBox::StandardButtons choice = QMessageBox::Ok;
    if (buttons == MB_OKCANCEL)
        choice |= QMessageBox::Cancel;
    auto* box = new QMessageBox(QMessageBox::NoIcon, toQString(caption), toQString(text), choice, owner);
    // Left to detect the format itself, Qt would render a text that looks like HTML as markup.
    box->setTextFormat(Qt::PlainText);
    box->setDefaultButton(QMessageBox::Ok);
    widenForCaption(box);
    return box;
}

// Closing a box any other way than with OK counts as Cancel; a box with only
// OK answers OK however it is closed.
int answerOf(int buttons, int finishedWith)
{
    // When closeMessageBoxes ends a box with Cancel, a question yields IDCANCEL here, but a plain
    // notice still yields IDOK.
    if (buttons != MB_OKCANCEL)
        return IDOK;
    return finishedWith == QMessageBox::Ok ? IDOK : IDCANCEL;
}

QInputDialog* makeDeviceList(QWidget* owner, const QString& caption, const QStringList& choices)
{
    auto* list = new QInputDialog(owner);
    list->setWindowTitle(QStringLiteral("Logger device"));
    list->setLabelText(caption);
    list->setOption(QInputDialog::UseListViewForComboBoxItems);
    list->setComboBoxItems(choices);
    list->setComboBoxEditable(false);
    return list;
}

// The worker's side of a box that the dialog thread shows.
struct BoxAnswer {
    // Guards done and result, which the dialog thread writes and the waiting thread reads.
    std::mutex lock;
    std::condition_variable closed;
    // The wait tests this flag, so an answer given before the wait begins is not lost and a
    // spurious wakeup does not end it.
    bool done = false;
    int result = IDOK;
};

} // namespace

// The dialog owns this object, so the plain pointer back to it is enough. deviceChooser_ stays
// empty, which chooseDevice takes as the sign to show its own list.
QtDialogServices::QtDialogServices(MainDialog* dialog)
    : dialog_(dialog)
    , folderChooser_([](QWidget* owner, const QString& caption, const QString& start) {
        return QFileDialog::getExistingDirectory(owner, caption, start);
    })
{
}

void QtDialogServices::setFolderChooser(FolderChooser chooser)
{
    folderChooser_ = std::move(chooser);
}

bool QtDialogServices::onDialogThread() const
{
    return QThread::currentThread() == dialog_->thread();
}

void QtDialogServices::applyOnDialogThread(const std::function<void()>& action)
{
    // A blocking queued call from the dialog thread to itself would deadlock, so there the action
    // runs directly.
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
        else if (auto* label = qobject_cast<QLabel*>(widget)) {
            label->setText(shown);
            // A text longer than its line (the reason of a failed open) is read whole in the tooltip.
            bool fits = label->fontMetrics().horizontalAdvance(shown) <= label->width();
            // A text that fits clears the tooltip, or the one of an earlier, longer text would
            // remain.
            label->setToolTip(fits ? QString() : shown);
        }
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
    // Shared, because the handler's copy lives until the box is deleted, which can be after this
    // function has returned.
    auto answer = std::make_shared<BoxAnswer>();
    applyOnDialogThread([&] {
        QMessageBox* box = makeBox(dialog_, text, caption, buttons);
        // No one keeps a pointer to the box, so it deletes itself once closed.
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
    // The wait stays outside the action above: inside it, the dialog thread would wait for a click
    // that only it can handle.
    std::unique_lock<std::mutex> guard(answer->lock);
    answer->closed.wait(guard, [&] { return answer->done; });
    return answer->result;
}

unsigned QtDialogServices::itemUnsigned(int controlId, bool* converted)
{
    // Only the reading needs the dialog thread; the parsing runs on the caller's.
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

bool QtDialogServices::chooseFolder(const std::string& start, std::string* chosen)
{
    QString folder;
    // The chooser runs within the action, so a worker is held here until the user has chosen or
    // cancelled.
    applyOnDialogThread([&] {
        folder = folderChooser_(dialog_, QStringLiteral("Folder for the track files"),
            QFile::decodeName(QByteArray::fromStdString(start)));
    });
    // On Cancel, *chosen keeps its old value.
    if (folder.isEmpty())
        return false;
    // File names are bytes: back to the ones the chooser read.
    *chosen = QFile::encodeName(folder).toStdString();
    return true;
}

void QtDialogServices::setDeviceChooser(DeviceChooser chooser)
{
    deviceChooser_ = std::move(chooser);
}

bool QtDialogServices::chooseDevice(const std::u16string& caption, const std::vector<std::string>& choices,
    std::size_t* chosen)
{
    QStringList labels;
    for (const std::string& choice : choices)
        labels.append(QString::fromStdString(choice));
    int index = -1;
    // showDeviceList is called without applyOnDialogThread because it picks modal or non-modal by
    // the calling thread; wrapped, it would find itself on the dialog thread each time.
    if (deviceChooser_)
        applyOnDialogThread([&] { index = deviceChooser_(dialog_, toQString(caption), labels); });
    else
        index = showDeviceList(toQString(caption), labels);
    // With three choices only 0 to 2 pass; -1 for Cancel, or a chooser's 3, returns false and
    // leaves *chosen alone.
    if (index < 0 || index >= labels.size())
        return false;
    *chosen = static_cast<std::size_t>(index);
    return true;
}

// As a worker's box: shown without a modal loop when the worker asks, so that
// the dialog keeps answering; modal when the dialog thread asks.
int QtDialogServices::showDeviceList(const QString& caption, const QStringList& choices)
{
    // The list reports the picked text, not its position, so the index is looked up; of equal
    // labels the first one's index is returned.
    auto pickedIndex = [choices](QInputDialog* list, int finishedWith) {
        return finishedWith == QDialog::Accepted ? static_cast<int>(choices.indexOf(list->textValue())) : -1;
    };
    if (onDialogThread()) {
        std::unique_ptr<QInputDialog> list(makeDeviceList(dialog_, caption, choices));
        int finishedWith = list->exec();
        return pickedIndex(list.get(), finishedWith);
    }
    auto answer = std::make_shared<BoxAnswer>();
    applyOnDialogThread([&] {
        QInputDialog* list = makeDeviceList(dialog_, caption, choices);
        list->setAttribute(Qt::WA_DeleteOnClose);
        list->setWindowModality(Qt::NonModal);
        QObject::connect(list, &QDialog::finished, list, [answer, list, pickedIndex](int finishedWith) {
            std::lock_guard<std::mutex> guard(answer->lock);
            // The list still exists while it emits finished, so its text can be read here, before
            // the waiting thread is woken.
            answer->result = pickedIndex(list, finishedWith);
            answer->done = true;
            answer->closed.notify_all();
        });
        list->show();
    });
    std::unique_lock<std::mutex> guard(answer->lock);
    answer->closed.wait(guard, [&] { return answer->done; });
    return answer->result;
}

void QtDialogServices::showOutputFolder(const std::string& folder, bool filesWritten)
{
    applyOnDialogThread([&] { dialog_->showOutputFolder(folder, filesWritten); });
}

void QtDialogServices::endDialog(int result)
{
    // done() ends the exec() in runDialog, which returns result and goes on to stop the job and
    // end the process.
    applyOnDialogThread([&] { dialog_->done(result); });
}
