#include "app/qt/main_dialog_window.h"

#include "app/job_control.h"
#include "app/jobs/device_choice.h"
#include "app/qt/app_icon.h"
#include "app/qt/qt_dialog_services.h"
#include "app/resources/dialog_template.h"
#include "app/resources/resource_ids.h"
#include "platform/folder_state.h"
#include "platform/home_path.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QUrl>

#include <algorithm>
#include <string>

namespace {

// A desktop screen is far larger than the handheld's: the dialog's font grows
// until the window is at least this wide, and the layout grows with it.
constexpr int kMinimumWidthPixels = 480;
constexpr int kLargestPoints = 24;
// The handheld showed the dialog full screen, its controls at the very edge;
// a window on a desktop gets a small frame of dialog units around them.
constexpr int kMarginUnits = 3;
// The folder line below the template's controls: its "…" button as high as
// the COM box, and the room the window grows by for it.
constexpr int kFolderButtonWidthUnits = 14;
constexpr int kFolderLineHeightUnits = 12;
constexpr int kFolderLineGapUnits = 2;

// Pixels per 4 horizontal and per 8 vertical dialog units.
struct DialogBase {
    int charWidth;
    int charHeight;
};

DialogBase dialogBase(const QFont& font)
{
    QFontMetrics metrics(font);
    int letters = metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    // The average letter width, rounded as the dialog manager rounds it.
    return { (letters / 26 + 1) / 2, metrics.height() };
}

QRect toPixels(const DialogBase& base, int x, int y, int width, int height)
{
    auto horizontal = [&](int units) { return (units * base.charWidth + 2) / 4; };
    auto vertical = [&](int units) { return (units * base.charHeight + 4) / 8; };
    return QRect(horizontal(x), vertical(y), horizontal(width), vertical(height));
}

// The template's font when it is installed, else the desktop's sans serif.
QFont chooseFont(const DialogTemplate& dialog)
{
    QFont font(QString::fromLatin1(dialog.fontName));
    if (QFontInfo(font).family().compare(font.family(), Qt::CaseInsensitive) != 0)
        font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    for (int points = dialog.fontPoints; points <= kLargestPoints; ++points) {
        font.setPointSize(points);
        if (toPixels(dialogBase(font), 0, 0, dialog.width + 2 * kMarginUnits, 0).width() >= kMinimumWidthPixels)
            break;
    }
    return font;
}

QWidget* makeControl(const ControlTemplate& control, MainDialog* parent)
{
    QString text = QString::fromStdU16String(control.text);
    switch (control.kind) {
    case CONTROL_PUSH_BUTTON: {
        auto* button = new QPushButton(text, parent);
        // Return in the COM box must not press a button behind the user's back.
        button->setAutoDefault(false);
        int id = control.id;
        QObject::connect(button, &QPushButton::clicked, parent, [parent, id] {
            if (DialogSession* session = parent->session())
                dispatchCommand(*session, id);
        });
        return button;
    }
    case CONTROL_EDIT_BOX:
        return new QLineEdit(text, parent);
    case CONTROL_AUTO_CHECK_BOX: {
        auto* box = new QCheckBox(text, parent);
        // The style's tick box keeps its small size whatever the font.
        int side = QFontMetrics(parent->font()).ascent();
        std::string px = std::to_string(side) + "px";
        box->setStyleSheet(QString::fromStdString("QCheckBox::indicator { width: " + px + "; height: " + px + "; }"));
        return box;
    }
    case CONTROL_STATIC_TEXT:
        break;
    }
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);  // NMEA and logger texts are shown as received
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

} // namespace

MainDialog::MainDialog(QWidget* parent) : QDialog(parent)
{
    const DialogTemplate& dialog = mainDialogTemplate();
    setObjectName(QString::fromLatin1(dialog.windowClass));
    setWindowTitle(QString::fromStdU16String(dialog.caption));
    setWindowIcon(appIcon());
    dialogFont_ = chooseFont(dialog);
    setFont(dialogFont_);
    buildControls();
    buildDeviceButton();
    buildFolderLine();
    setFixedSize(toPixels(dialogBase(dialogFont_), 0, 0, dialog.width + 2 * kMarginUnits,
        dialog.height + kFolderLineGapUnits + kFolderLineHeightUnits + 2 * kMarginUnits).size());
    services_ = std::make_unique<QtDialogServices>(this);
}

MainDialog::~MainDialog() = default;

void MainDialog::buildControls()
{
    const DialogTemplate& dialog = mainDialogTemplate();
    DialogBase base = dialogBase(dialogFont_);
    QWidget* previous = nullptr;
    for (std::size_t i = 0; i < dialog.controlCount; ++i) {
        const ControlTemplate& control = dialog.controls[i];
        QWidget* widget = makeControl(control, this);
        widget->setObjectName(QString::fromLatin1(control.name));
        widget->setProperty("controlId", control.id);
        widget->setGeometry(toPixels(base, control.x + kMarginUnits, control.y + kMarginUnits, control.width, control.height));
        if (widget->focusPolicy() & Qt::TabFocus) {
            if (previous)
                setTabOrder(previous, widget);
            previous = widget;
        }
        controls_[control.id] = widget;
    }
}

// Inside the COM box, so that the template's controls keep their places: the
// box's text ends where the button begins.
void MainDialog::buildDeviceButton()
{
    auto* box = qobject_cast<QLineEdit*>(control(IDC_COM_PORT));
    if (!box)
        return;
    auto* button = new QToolButton(box);
    button->setObjectName(QStringLiteral("chooseDevice"));
    button->setArrowType(Qt::DownArrow);
    button->setToolTip(QStringLiteral("Choose the logger's device for this COM port"));
    button->setAutoRaise(true);
    button->setCursor(Qt::ArrowCursor);
    const int inset = 2;
    const int height = box->height() - 2 * inset;
    // As narrow as an arrow may be: two digits must still show.
    const int width = std::min(QFontMetrics(box->font()).averageCharWidth() + 2 * inset, box->width() / 3);
    button->setGeometry(box->width() - inset - width, inset, width, height);
    box->setTextMargins(0, 0, width, 0);
    // Right after the COM box in the tab order.
    setTabOrder(box, button);
    connect(button, &QToolButton::clicked, this, [this] {
        if (session_)
            onChooseDevice(*session_);
    });
    deviceButton_ = button;
}

void MainDialog::buildFolderLine()
{
    const DialogTemplate& dialog = mainDialogTemplate();
    DialogBase base = dialogBase(dialogFont_);
    int top = dialog.height + kFolderLineGapUnits + kMarginUnits;
    int labelWidth = dialog.width - kFolderButtonWidthUnits - kFolderLineGapUnits;

    folderLabel_ = new QLabel(this);
    folderLabel_->setObjectName(QStringLiteral("outputFolder"));
    folderLabel_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    folderLabel_->setGeometry(toPixels(base, kMarginUnits, top, labelWidth, kFolderLineHeightUnits));
    connect(folderLabel_, &QLabel::linkActivated, this, [this] {
        QDesktopServices::openUrl(QUrl::fromLocalFile(folderPath_));
    });

    auto* button = new QPushButton(QStringLiteral("\u2026"), this);
    button->setObjectName(QStringLiteral("chooseOutputFolder"));
    button->setAutoDefault(false);
    button->setToolTip(QStringLiteral("Choose the folder for the track files"));
    button->setGeometry(toPixels(base, kMarginUnits + dialog.width - kFolderButtonWidthUnits, top,
        kFolderButtonWidthUnits, kFolderLineHeightUnits));
    connect(button, &QPushButton::clicked, this, [this] {
        if (session_)
            onChooseFolder(*session_);
    });
    folderButton_ = button;
    // After the template's controls in the tab order, as it sits below them.
    renderFolderLine();
}

void MainDialog::showOutputFolder(const std::string& folder, bool filesWritten)
{
    folder_ = folder;
    folderWritten_ = filesWritten;
    renderFolderLine();
}

namespace {

QString folderNote(FolderState state)
{
    switch (state) {
    case FOLDER_WRITABLE:
        break;
    case FOLDER_MISSING:
        return QStringLiteral(" (missing)");
    case FOLDER_NOT_A_FOLDER:
        return QStringLiteral(" (not a folder)");
    case FOLDER_NOT_WRITABLE:
        return QStringLiteral(" (not writable)");
    }
    return QString();
}

} // namespace

void MainDialog::renderFolderLine()
{
    QString path = folder_.empty() ? QDir::currentPath()
                                   : QFileInfo(QFile::decodeName(QByteArray::fromStdString(folder_))).absoluteFilePath();
    QString shown = QFile::decodeName(QByteArray::fromStdString(homeShortened(QFile::encodeName(path).toStdString())));
    QString note = folderNote(folderState(folder_));
    QFontMetrics metrics(folderLabel_->font());
    QString elided = metrics.elidedText(shown, Qt::ElideMiddle, folderLabel_->width() - metrics.horizontalAdvance(note));
    folderPath_ = path;
    folderLabel_->setToolTip(path);
    if (folderWritten_ && note.isEmpty()) {
        folderLabel_->setTextFormat(Qt::RichText);
        folderLabel_->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
        folderLabel_->setText(QStringLiteral("<a href=\"folder\">") + elided.toHtmlEscaped() + QStringLiteral("</a>"));
    } else {
        folderLabel_->setTextFormat(Qt::PlainText);
        folderLabel_->setTextInteractionFlags(Qt::NoTextInteraction);
        folderLabel_->setText(elided + note);
    }
}

void MainDialog::changeEvent(QEvent* event)
{
    // The user may have made or mounted the folder meanwhile.
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && folderLabel_)
        renderFolderLine();
    QDialog::changeEvent(event);
}

void MainDialog::initialise(DialogSession* session)
{
    session_ = session;
    initMainDialog(*session, services_.get());
}

QWidget* MainDialog::control(int controlId) const
{
    auto found = controls_.find(controlId);
    return found == controls_.end() ? nullptr : found->second;
}

void MainDialog::bringToFront()
{
    setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
}

void MainDialog::endForExit(int code)
{
    if (session_)
        beginExit(*session_);
    closeMessageBoxes();
    done(code);
}

void MainDialog::closeMessageBoxes()
{
    QList<QPointer<QMessageBox>> boxes;
    for (QMessageBox* box : findChildren<QMessageBox*>())
        boxes.append(box);
    for (const QPointer<QMessageBox>& box : boxes)
        if (box)
            box->done(QMessageBox::Cancel);
    QList<QPointer<QInputDialog>> lists;
    for (QInputDialog* list : findChildren<QInputDialog*>())
        lists.append(list);
    for (const QPointer<QInputDialog>& list : lists)
        if (list)
            list->reject();
}
