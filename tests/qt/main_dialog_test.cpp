// The main dialog on the offscreen platform: its widgets against the
// template, the buttons reaching their handlers, the dialog services called
// from another thread, and the output folder line below the template.

#include "app/jobs/dialog_session.h"
#include "app/qt/main_dialog_window.h"
#include "app/qt/qt_dialog_services.h"
#include "app/resources/dialog_template.h"
#include "app/resources/resource_ids.h"
#include "tests/support/test_support.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDesktopServices>
#include <QDir>
#include <QInputDialog>
#include <QUrl>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// The upper limit of a wait, not a delay: qWaitFor serves events and returns as soon as its
// condition holds.
constexpr int kWaitMs = 5000;

// The session of the initialised dialog: its worker runs to the end of the
// process, so the session lives as long.
DialogSession& liveSession()
{
    // Allocated and never deleted: a static object would be destroyed at exit while the worker
    // could still be using it.
    static DialogSession* session = new DialogSession;
    return *session;
}

// initMainDialog starts a worker that never ends: one initialised dialog for
// the whole executable.
MainDialog& liveDialog()
{
    // The lambda runs on the first call and later calls get the same dialog. Its state therefore
    // carries over from test to test, which is why the tests put the port number and the status
    // text back at their end.
    static MainDialog* dialog = [] {
        auto* created = new MainDialog;
        created->show();
        created->initialise(&liveSession());
        return created;
    }();
    // The exit test hides the dialog, so whoever asks for it next gets it shown again.
    if (!dialog->isVisible())
        dialog->show();
    return *dialog;
}

// QAbstractButton covers push buttons and check boxes alike. A null widget fails every cast and
// gives "<no text>", so an unknown control shows up as a wrong text and not as a crash.
QString textOf(QWidget* widget)
{
    if (auto* edit = qobject_cast<QLineEdit*>(widget))
        return edit->text();
    if (auto* button = qobject_cast<QAbstractButton*>(widget))
        return button->text();
    if (auto* label = qobject_cast<QLabel*>(widget))
        return label->text();
    return QStringLiteral("<no text>");
}

QString textOf(int controlId)
{
    return textOf(liveDialog().control(controlId));
}

void press(int controlId)
{
    // A failed ASSERT leaves this helper but not the test that called it. click() runs the
    // connected handlers before it returns, so a test can check their effect right after press().
    auto* button = qobject_cast<QPushButton*>(liveDialog().control(controlId));
    ASSERT_NE(button, nullptr);
    button->click();
}

void typeInto(int controlId, const QString& text)
{
    auto* edit = qobject_cast<QLineEdit*>(liveDialog().control(controlId));
    ASSERT_NE(edit, nullptr);
    edit->setText(text);
}

// Looks for a box on screen whose whole text matches. It returns null as long as there is none, so
// the tests call it repeatedly from within qWaitFor.
QMessageBox* visibleBox(const QString& text)
{
    for (QWidget* window : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(window);
        if (box && box->isVisible() && box->text() == text)
            return box;
    }
    return nullptr;
}

// Answers every message box that appears, in order, and records it as
// "caption|text". Boxes beyond the given answers get OK.
class BoxAnswerer {
public:
    explicit BoxAnswerer(std::vector<QMessageBox::StandardButton> answers) : answers_(std::move(answers))
    {
        // A box opened by a button handler keeps the click from returning, so the test cannot
        // answer it in line. The timer fires in the event loop that runs while the box is open.
        // The connection ends with timer_, a member, so the captured this stays valid.
        QObject::connect(&timer_, &QTimer::timeout, [this] { poll(); });
        timer_.start(20);
    }

    // The three lists grow together: the same index in seen, owners and buttons means the same
    // box.
    std::vector<std::string> seen;
    std::vector<QWidget*> owners;
    std::vector<QMessageBox::StandardButtons> buttons;

private:
    void poll()
    {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(window);
            if (!box || !box->isVisible() || box->property("answered").toBool())
                continue;
            // Marked before the click, since a box that is still visible at the next tick would
            // otherwise be recorded again and use up an answer meant for the next one.
            box->setProperty("answered", true);
            seen.push_back((box->windowTitle() + QStringLiteral("|") + box->text()).toStdString());
            owners.push_back(box->parentWidget());
            buttons.push_back(box->standardButtons());
            QMessageBox::StandardButton answer = QMessageBox::Ok;
            if (!answers_.empty()) {
                answer = answers_.front();
                answers_.erase(answers_.begin());
            }
            // The answer must be a button the box really has, because button() returns null for
            // one it lacks.
            box->button(answer)->click();
        }
    }

    std::vector<QMessageBox::StandardButton> answers_;
    QTimer timer_;
};

// A call made on a thread of its own; the test's thread keeps serving the
// dialog while it runs.
template <typename Result>
struct Background {
    std::atomic<bool> returned { false };
    Result result {};
};

template <typename Result, typename Call>
std::shared_ptr<Background<Result>> runInBackground(Call call)
{
    // Shared by the thread and the test. If the test fails and leaves first, the thread still
    // holds its own reference and can write its result without harm.
    auto state = std::make_shared<Background<Result>>();
    std::thread([state, call] {
        // The result is stored before the flag. In the other order the test could see returned as
        // true and read a value that is still being written.
        state->result = call();
        state->returned.store(true);
    }).detach();  // a test that fails must not hang on a blocked call
    return state;
}

// Uses the same words as the overload for ControlKind, so that a widget and its template entry can
// be compared as strings.
const char* kindName(QWidget* widget)
{
    if (qobject_cast<QPushButton*>(widget))
        return "push button";
    if (qobject_cast<QCheckBox*>(widget))
        return "check box";
    if (qobject_cast<QLineEdit*>(widget))
        return "edit box";
    if (qobject_cast<QLabel*>(widget))
        return "static text";
    return "unknown";
}

const char* kindName(ControlKind kind)
{
    switch (kind) {
    case CONTROL_PUSH_BUTTON:
        return "push button";
    case CONTROL_AUTO_CHECK_BOX:
        return "check box";
    case CONTROL_EDIT_BOX:
        return "edit box";
    case CONTROL_STATIC_TEXT:
        return "static text";
    }
    // Differs from the "unknown" of the widget overload, so an unhandled kind and an unrecognised
    // widget do not compare as equal.
    return "?";
}

} // namespace

// A dialog that was built but not initialised shows the template as it is.
TEST(MainDialogLayout, OneWidgetPerControlWithIdKindTextAndPlace)
{
    MainDialog dialog;
    const DialogTemplate& layout = mainDialogTemplate();
    // The dialog's area in its own coordinates, as the geometry of a child is given relative to
    // its parent.
    const QRect client(QPoint(0, 0), dialog.size());
    ASSERT_EQ(layout.controlCount, 25u);
    QList<QWidget*> widgets;
    // Widgets without a controlId do not come from the template, the folder button for example,
    // and would spoil the count. With 25 found here and 25 names looked up below, a duplicate
    // would be noticed.
    for (QWidget* child : dialog.findChildren<QWidget*>())
        if (child->property("controlId").isValid())
            widgets.append(child);
    EXPECT_EQ(widgets.size(), 25);

    for (std::size_t i = 0; i < layout.controlCount; ++i) {
        const ControlTemplate& control = layout.controls[i];
        SCOPED_TRACE(control.name);
        auto* widget = dialog.findChild<QWidget*>(QString::fromLatin1(control.name));
        ASSERT_NE(widget, nullptr);
        // The lookup by object name and the lookup by id must lead to the same widget, not merely
        // to similar ones.
        EXPECT_EQ(widget, dialog.control(control.id));
        EXPECT_EQ(widget->property("controlId").toInt(), control.id);
        EXPECT_STREQ(kindName(widget), kindName(control.kind));
        EXPECT_EQ(textOf(widget).toStdU16String(), std::u16string(control.text));
        EXPECT_TRUE(client.contains(widget->geometry())) << "outside the window";
        // The chosen font must leave every initial text readable in its control.
        int textWidth = widget->fontMetrics().horizontalAdvance(textOf(widget));
        EXPECT_LE(textWidth, widget->width()) << "text cut off";
        EXPECT_GE(widget->height(), widget->fontMetrics().height()) << "text cut off";
    }
}

TEST(MainDialogLayout, NeighboursKeepTheirPlacesRelativeToEachOther)
{
    MainDialog dialog;
    // QRect's right() and bottom() are the last pixel inside, so the strict comparisons below
    // allow neighbours that touch but none that overlap.
    auto geometry = [&](int id) { return dialog.control(id)->geometry(); };
    // Same row in the template, same row on screen; left to right kept.
    EXPECT_EQ(geometry(IDC_LATITUDE).top(), geometry(IDC_ALTITUDE).top());
    EXPECT_LT(geometry(IDC_LATITUDE).right(), geometry(IDC_LONGITUDE).left());
    EXPECT_LT(geometry(IDC_LONGITUDE).right(), geometry(IDC_ALTITUDE).left());
    // "Get Log Stat" (y 84, height 15) ends above "Get Log" (y 102).
    EXPECT_LT(geometry(IDC_GET_LOG_STAT).bottom(), geometry(IDC_GET_LOG).top());
    EXPECT_LT(geometry(IDC_CLEAR_LOG).bottom(), geometry(IDC_STATUS).top());
    EXPECT_GT(geometry(IDC_EXIT).left(), geometry(IDC_PORT_STATE).left());
}

TEST(MainDialogLayout, CaptionIconAndSize)
{
    MainDialog dialog;
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Hovi get your tracks from WBT201"));
    EXPECT_EQ(dialog.objectName(), QStringLiteral("hoviClass"));
    QList<QSize> sizes = dialog.windowIcon().availableSizes();
    EXPECT_TRUE(sizes.contains(QSize(32, 32)));
    EXPECT_TRUE(sizes.contains(QSize(16, 16)));
    EXPECT_GE(dialog.width(), 480);
    EXPECT_EQ(dialog.minimumSize(), dialog.maximumSize()) << "a fixed layout: the window does not resize";
}

TEST(MainDialogLayout, TabOrderIsTemplateOrder)
{
    MainDialog dialog;
    const DialogTemplate& layout = mainDialogTemplate();
    std::vector<std::string> expected;
    // Static texts take no focus, so the expected order is the template's without them.
    for (std::size_t i = 0; i < layout.controlCount; ++i)
        if (layout.controls[i].kind != CONTROL_STATIC_TEXT)
            expected.push_back(layout.controls[i].name);

    std::vector<std::string> tabbed;
    QWidget* first = dialog.control(layout.controls[0].id);
    QWidget* widget = first;
    // The focus chain is a ring, so the walk ends when it is back at its first widget. It also
    // stops once one name too many was collected, which is enough to make the comparison fail.
    do {
        // The chain also holds widgets outside the template, such as the device button behind the
        // COM box. They have no controlId and are left out of the comparison.
        if ((widget->focusPolicy() & Qt::TabFocus) && widget->property("controlId").isValid())
            tabbed.push_back(widget->objectName().toStdString());
        widget = widget->nextInFocusChain();
    } while (widget != first && tabbed.size() <= expected.size());
    EXPECT_EQ(tabbed, expected);
}

TEST(MainDialogLive, InitialisationWritesPortSixAndStoresTheServices)
{
    MainDialog& dialog = liveDialog();
    EXPECT_EQ(textOf(IDC_COM_PORT), QStringLiteral("6"));
    EXPECT_EQ(dialog.session(), &liveSession());
    // The session must point to the services of this very dialog, the same object the tests below
    // call from their threads.
    EXPECT_EQ(liveSession().mainDialog, dialog.services());
    EXPECT_EQ(textOf(IDC_STATUS), QString());
    EXPECT_EQ(textOf(IDC_PORT_STATE), QString());
}

TEST(MainDialogLive, UnreadablePortNumberShowsTheStatusTextAndStartsNothing)
{
    liveDialog();
    struct Case {
        QString port;
        int button;
    };
    const Case cases[] = {
        { QString(), IDC_GPS_START },
        { QStringLiteral("abc"), IDC_GPS_START },
        { QStringLiteral("-1"), IDC_GET_LOG },
        { QStringLiteral("6a"), IDC_GET_LOG_STAT },
    };
    // Given no answers, it serves as a witness. An unexpected box would be recorded and closed
    // with OK, where it would otherwise hold up the click that opened it.
    BoxAnswerer answerer({});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.port.toStdString());
        // Emptied before each case, so that the error text found below was written by this press
        // and not by the one before.
        liveDialog().services()->setItemText(IDC_STATUS, u"");
        typeInto(IDC_COM_PORT, c.port);
        press(c.button);
        EXPECT_EQ(textOf(IDC_STATUS), QStringLiteral("COM Port Nummer nicht lesbar!"));
        // Both the unchanged caption and the idle state are needed to show that the handler
        // stopped before it started a job.
        EXPECT_EQ(textOf(IDC_GPS_START), QStringLiteral("GPS Start"));
        EXPECT_EQ(liveSession().jobState.load(), JOB_IDLE);
    }
    // Five ticks of the answerer's 20 ms timer, so that a box that appears late is still caught.
    QTest::qWait(100);
    EXPECT_TRUE(answerer.seen.empty()) << "no message box for an unreadable port";
    typeInto(IDC_COM_PORT, QStringLiteral("6"));
    liveDialog().services()->setItemText(IDC_STATUS, u"");
}

TEST(MainDialogLive, ClearLogAsksAndCancelIsConfirmed)
{
    MainDialog& dialog = liveDialog();
    // The first answer is for the question, the second for the box that confirms the cancelling.
    // Since press() returns after both, the recorded lists are complete by then.
    BoxAnswerer answerer({ QMessageBox::Cancel, QMessageBox::Ok });
    press(IDC_CLEAR_LOG);  // returns once both boxes were answered
    const std::vector<std::string> expected = { "Are You Sure?|Clear WB-201 Log Memory?", "Achtung|Cancel" };
    EXPECT_EQ(answerer.seen, expected);
    ASSERT_EQ(answerer.owners.size(), 2u);
    EXPECT_EQ(answerer.owners[0], &dialog);
    EXPECT_EQ(answerer.owners[1], &dialog);
    EXPECT_EQ(answerer.buttons[0], QMessageBox::Ok | QMessageBox::Cancel);
    EXPECT_EQ(answerer.buttons[1], QMessageBox::StandardButtons(QMessageBox::Ok));
    // Cancelling must not have started the clear job.
    EXPECT_EQ(liveSession().jobState.load(), JOB_IDLE);
}

TEST(MainDialogLive, TextFromAnotherThreadIsShownBeforeTheCallReturns)
{
    DialogServices* services = liveDialog().services();
    auto call = runInBackground<int>([services] {
        services->setItemText(IDC_PORT_STATE, u"COM Open !");
        return 0;
    });
    // The dialog thread is busy here: the call cannot have been applied yet.
    QThread::msleep(200);
    // For these 200 ms the dialog thread slept without serving events. A call that had returned by
    // now would have changed a widget from a foreign thread or not waited for the change.
    EXPECT_FALSE(call->returned.load()) << "returned before the dialog thread applied it";
    // Serving events lets the waiting call be carried out. Once returned is true the text must
    // already stand in the label, so it is compared without further waiting.
    while (!call->returned.load())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(textOf(IDC_PORT_STATE), QStringLiteral("COM Open !"));
    liveDialog().services()->setItemText(IDC_PORT_STATE, u"");
}

TEST(MainDialogLive, WorkerMessageBoxLeavesTheDialogAnswering)
{
    DialogServices* services = liveDialog().services();
    auto call = runInBackground<int>([services] {
        return services->messageBox(u"No NMEA data received!", u"Achtung", MB_OK);
    });
    QMessageBox* box = nullptr;
    // The box is created by the dialog's thread, so this wait has to serve events for it to appear
    // at all.
    ASSERT_TRUE(QTest::qWaitFor([&] { return (box = visibleBox(QStringLiteral("No NMEA data received!"))) != nullptr; }, kWaitMs));
    EXPECT_EQ(box->windowTitle(), QStringLiteral("Achtung"));
    EXPECT_EQ(box->parentWidget(), &liveDialog());
    // A modal box would keep input from the dialog while the worker waits, and the button press
    // below would stand for something a user could not do.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "the worker's box must not block the dialog";

    // While the worker waits for its box, a button of the dialog still works.
    typeInto(IDC_COM_PORT, QString());
    press(IDC_GPS_START);
    EXPECT_EQ(textOf(IDC_STATUS), QStringLiteral("COM Port Nummer nicht lesbar!"));
    // Using the dialog must not answer the worker's question: its call stays blocked until the box
    // itself is clicked.
    EXPECT_FALSE(call->returned.load());

    box->button(QMessageBox::Ok)->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return call->returned.load(); }, kWaitMs));
    EXPECT_EQ(call->result, IDOK);
    typeInto(IDC_COM_PORT, QStringLiteral("6"));
    services->setItemText(IDC_STATUS, u"");
}

TEST(MainDialogLive, WorkerMessageBoxReportsTheAnswer)
{
    DialogServices* services = liveDialog().services();
    struct Case {
        const char* name;
        int buttons;
        QMessageBox::StandardButton click;  // NoButton: closed with Escape
        int expected;
    };
    const Case cases[] = {
        { "OK box", MB_OK, QMessageBox::Ok, IDOK },
        { "OK box closed", MB_OK, QMessageBox::NoButton, IDOK },
        { "OK of OK/Cancel", MB_OKCANCEL, QMessageBox::Ok, IDOK },
        { "Cancel of OK/Cancel", MB_OKCANCEL, QMessageBox::Cancel, IDCANCEL },
        { "OK/Cancel closed", MB_OKCANCEL, QMessageBox::NoButton, IDCANCEL },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Copied so that the detached thread holds its own value and does not refer to the table,
        // which ends with the test.
        int buttons = c.buttons;
        auto call = runInBackground<int>([services, buttons] {
            return services->messageBox(u"Question", u"Achtung", buttons);
        });
        QMessageBox* box = nullptr;
        ASSERT_TRUE(QTest::qWaitFor([&] { return (box = visibleBox(QStringLiteral("Question"))) != nullptr; }, kWaitMs));
        // Escape stands for closing the box without a choice. It counts as Cancel where there is
        // such a button, and as OK in a box that offers nothing else.
        if (c.click == QMessageBox::NoButton)
            QTest::keyClick(box, Qt::Key_Escape);
        else
            box->button(c.click)->click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return call->returned.load(); }, kWaitMs));
        EXPECT_EQ(call->result, c.expected);
    }
}

TEST(MainDialogLive, PortNumberAndCheckBoxesReadFromAnotherThread)
{
    DialogServices* services = liveDialog().services();
    struct Case {
        QString text;
        bool converted;
        unsigned value;
    };
    // The limits of an unsigned 32-bit read: 4000000000 lies above the largest int and must pass,
    // while 4294967296 is one more than the largest unsigned and must be refused. Blanks around a
    // number are accepted, a sign is not.
    const Case cases[] = {
        { QStringLiteral("6"), true, 6 },
        { QStringLiteral("0"), true, 0 },
        { QStringLiteral(" 6 "), true, 6 },
        { QStringLiteral("4000000000"), true, 4000000000u },
        { QString(), false, 0 },
        { QStringLiteral("abc"), false, 0 },
        { QStringLiteral("-1"), false, 0 },
        { QStringLiteral("4294967296"), false, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("\"" + c.text.toStdString() + "\"");
        typeInto(IDC_COM_PORT, c.text);
        struct Read {
            unsigned value;
            bool converted;
        };
        auto call = runInBackground<Read>([services] {
            // Starts with converted true, so the refused texts pass only if the call really writes
            // false.
            Read read { 0, true };
            read.value = services->itemUnsigned(IDC_COM_PORT, &read.converted);
            return read;
        });
        ASSERT_TRUE(QTest::qWaitFor([&] { return call->returned.load(); }, kWaitMs));
        EXPECT_EQ(call->result.converted, c.converted);
        // The value is compared only for texts that convert; for the others the flag is all that
        // counts.
        if (c.converted) {
            EXPECT_EQ(call->result.value, c.value);
        }
    }
    typeInto(IDC_COM_PORT, QStringLiteral("6"));

    for (int id : { IDC_LOGFILE, IDC_FILE_PER_TRACK }) {
        auto* box = qobject_cast<QCheckBox*>(liveDialog().control(id));
        ASSERT_NE(box, nullptr);
        for (bool ticked : { true, false }) {
            // Set on the dialog's thread and read from another. Both states are tried, so a call
            // that always gives the same answer would fail.
            box->setChecked(ticked);
            auto call = runInBackground<int>([services, id] { return services->checkState(id); });
            ASSERT_TRUE(QTest::qWaitFor([&] { return call->returned.load(); }, kWaitMs));
            EXPECT_EQ(call->result == BST_CHECKED, ticked) << id;
        }
    }
}

// Sets an environment variable for one scope.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value) : name_(name)
    {
        const char* old = std::getenv(name);
        // An unset variable and an empty one both leave old_ empty; this flag lets the destructor
        // tell them apart.
        had_ = old != nullptr;
        old_ = old ? old : "";
        setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv()
    {
        if (had_)
            setenv(name_, old_.c_str(), 1);
        else
            unsetenv(name_);
    }

private:
    const char* name_;
    bool had_ = false;
    std::string old_;
};

// What QDesktopServices was asked to open.
class UrlCatcher : public QObject {
    Q_OBJECT

public:
    // Takes over "file" URLs while the object lives, so no file manager is started. Qt calls the
    // slot by its name, "open", which is why the class needs Q_OBJECT and the moc include at the
    // end.
    UrlCatcher() { QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "open"); }
    // Unregistered before the object is gone, or a later openUrl would be sent to a destroyed
    // receiver.
    ~UrlCatcher() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }
    QList<QUrl> opened;

public slots:
    void open(const QUrl& url) { opened.append(url); }
};

TEST(MainDialogFolderLine, ALineOfItsOwnBelowTheStatusLine)
{
    MainDialog dialog;
    QLabel* line = dialog.folderLabel();
    QAbstractButton* choose = dialog.folderButton();
    ASSERT_NE(line, nullptr);
    ASSERT_NE(choose, nullptr);
    const QRect client(QPoint(0, 0), dialog.size());
    const QRect status = dialog.control(IDC_STATUS)->geometry();
    EXPECT_TRUE(client.contains(line->geometry()));
    EXPECT_TRUE(client.contains(choose->geometry()));
    EXPECT_GT(line->geometry().top(), status.bottom()) << "below the status line";
    EXPECT_GT(choose->geometry().top(), status.bottom());
    EXPECT_LT(line->geometry().right(), choose->geometry().left()) << "the button right of the path";
    EXPECT_EQ(choose->text(), QStringLiteral("\u2026"));
    EXPECT_FALSE(choose->property("controlId").isValid()) << "no control of the template";
    // The window grew by that line only: nothing of the template sits in it.
    for (std::size_t i = 0; i < mainDialogTemplate().controlCount; ++i)
        EXPECT_LT(dialog.control(mainDialogTemplate().controls[i].id)->geometry().bottom(), line->geometry().top());
    // What remains below the line must be less than the line's own height, so that the window has
    // not grown by more than it needs.
    EXPECT_LT(dialog.height() - line->geometry().bottom(), line->height()) << "no more room than the line";
}

TEST(MainDialogFolderLine, ShowsThePathFromHomeAndWhetherItTakesFiles)
{
    TempDir home;
    // Home is a temporary folder, so the shortened paths are known. It is declared before the
    // variable's guard and is therefore removed after HOME has been restored.
    ScopedEnv homeEnv("HOME", home.path());
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(home.file("Tracks"))));
    writeFile(home.file("a file"), "x");
    MainDialog dialog;
    QLabel* line = dialog.folderLabel();
    // The note in brackets appears for a path that does not exist and for one that is a plain
    // file. "/" lies outside home and is shown as it is.
    const struct {
        std::string folder;
        QString shown;
    } cases[] = {
        { home.file("Tracks"), QStringLiteral("~/Tracks") },
        { home.path(), QStringLiteral("~") },
        { home.file("absent"), QStringLiteral("~/absent (missing)") },
        { home.file("a file"), QStringLiteral("~/a file (not a folder)") },
        { "/", QStringLiteral("/") },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        dialog.showOutputFolder(c.folder, false);
        EXPECT_EQ(line->text(), c.shown);
        EXPECT_EQ(line->toolTip(), QString::fromStdString(c.folder)) << "the whole path as tooltip";
        // As plain text a folder name with angle brackets cannot be taken for markup. Rich text is
        // expected only once the path becomes a link.
        EXPECT_EQ(line->textFormat(), Qt::PlainText);
    }
    // No folder= : the working folder, as the jobs use it.
    dialog.showOutputFolder("", false);
    EXPECT_EQ(line->toolTip(), QDir::currentPath());

    // A long path is cut in its middle: its start and its last folder stay.
    std::string longPath = home.file("Tracks");
    // The loop adds 260 characters, 10 names of 8 and 20 of 9 with their slashes, far more than
    // the line can hold. The folders are never created, so "(missing)" is expected too and must
    // survive the cut.
    for (int i = 0; i < 30; ++i)
        longPath += "/folder" + std::to_string(i);
    longPath += "/2026 summer";
    dialog.showOutputFolder(longPath, false);
    const QString shown = line->text();
    EXPECT_TRUE(shown.startsWith(QStringLiteral("~/Tracks/f"))) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(QStringLiteral("2026 summer (missing)"))) << shown.toStdString();
    // U+2026 is the ellipsis that marks the cut. The tooltip is not cut and still holds the full
    // path.
    EXPECT_TRUE(shown.contains(QChar(0x2026))) << shown.toStdString();
    EXPECT_LE(line->fontMetrics().horizontalAdvance(shown), line->width()) << "fits its line";
    EXPECT_EQ(line->toolTip(), QString::fromStdString(longPath));
}

TEST(MainDialogFolderLine, AfterFilesWereWrittenThePathOpensTheFolder)
{
    TempDir folder;
    MainDialog dialog;
    QLabel* line = dialog.folderLabel();
    dialog.showOutputFolder(folder.path(), false);
    EXPECT_FALSE(line->text().contains(QStringLiteral("<a "))) << "a link only once files were written";

    dialog.showOutputFolder(folder.path(), true);
    EXPECT_EQ(line->textFormat(), Qt::RichText);
    EXPECT_TRUE(line->text().startsWith(QStringLiteral("<a "))) << line->text().toStdString();
    UrlCatcher catcher;
    // Sends the label's signal directly, in place of a mouse click. What gets opened is the folder
    // last shown, not the word "folder" passed as the link.
    emit line->linkActivated(QStringLiteral("folder"));
    EXPECT_EQ(catcher.opened, QList<QUrl> { QUrl::fromLocalFile(QString::fromStdString(folder.path())) });

    // A path with markup in it is shown as text, not as markup.
    std::string odd = folder.file("<b>x&y</b>");
    // The slash in "</b>" separates folders, so two levels are created: "<b>x&y<" and "b>" inside
    // it. The displayed path still contains the whole piece of markup.
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(odd)));
    dialog.showOutputFolder(odd, true);
    EXPECT_TRUE(line->text().contains(QStringLiteral("&lt;b&gt;x&amp;y&lt;/b&gt;"))) << line->text().toStdString();
}

TEST(MainDialogLive, TheChoiceOfTheFolderButtonIsSavedAndShown)
{
    TempDir config, home;
    // The settings path follows XDG_CONFIG_HOME, so the click below writes to the temporary
    // hovi.conf and not to the settings of whoever runs the tests.
    ScopedEnv configEnv("XDG_CONFIG_HOME", config.path());
    ScopedEnv homeEnv("HOME", home.path());
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(config.file("hovi"))));
    writeFile(config.file("hovi/hovi.conf"), "# mine\nweek-fix=512\n");
    const std::string chosen = home.file("GPS tracks");
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(chosen)));

    MainDialog& dialog = liveDialog();
    std::vector<QString> asked;
    // Replaces the real folder dialog, which would wait for a user. The lambda refers to locals of
    // this test, so it has to be replaced before the test ends, as the cancelling chooser below
    // does.
    dialog.services()->setFolderChooser([&](QWidget* owner, const QString&, const QString& start) {
        EXPECT_EQ(owner, &dialog);
        asked.push_back(start);
        return QString::fromStdString(chosen);
    });
    dialog.folderButton()->click();
    // The choice lies below the temporary home and is written with ~. A blank inside a path needs
    // no quotes, and the other lines stay as they were.
    EXPECT_EQ(readFile(config.file("hovi/hovi.conf")), "# mine\nweek-fix=512\nfolder=~/GPS tracks\n");
    EXPECT_EQ(dialog.folderLabel()->text(), QStringLiteral("~/GPS tracks"));
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], QDir::currentPath()) << "no folder= yet: the chooser opens at the working folder";

    // Cancelled: nothing changes.
    dialog.services()->setFolderChooser([](QWidget*, const QString&, const QString&) { return QString(); });
    // The chooser now returns a null string, the sign for cancelling, so neither the file nor the
    // label may change.
    dialog.folderButton()->click();
    EXPECT_EQ(readFile(config.file("hovi/hovi.conf")), "# mine\nweek-fix=512\nfolder=~/GPS tracks\n");
    EXPECT_EQ(dialog.folderLabel()->text(), QStringLiteral("~/GPS tracks"));
    // The shared dialog still shows a folder that is about to be deleted, so it goes back to the
    // working folder.
    dialog.showOutputFolder("", false);
}

TEST(MainDialogLayout, TheDeviceButtonSitsInsideTheComBox)
{
    MainDialog dialog;
    auto* box = qobject_cast<QLineEdit*>(dialog.control(IDC_COM_PORT));
    ASSERT_NE(box, nullptr);
    QAbstractButton* button = dialog.deviceButton();
    ASSERT_NE(button, nullptr);
    // As a child of the box, the button has its geometry in the box's coordinates, which the next
    // check relies on.
    EXPECT_EQ(button->parentWidget(), box);
    EXPECT_TRUE(QRect(QPoint(0, 0), box->size()).contains(button->geometry()));
    auto* tool = qobject_cast<QToolButton*>(button);
    ASSERT_NE(tool, nullptr);
    EXPECT_EQ(tool->arrowType(), Qt::DownArrow) << "a list to pick from, as a combo box has";
    // The number stays readable beside it.
    QMargins margins = box->textMargins();
    // A right margin as wide as the button keeps typed text from running underneath it. A
    // two-digit number must still fit in what is left, with 4 pixels to spare.
    EXPECT_GE(margins.right(), button->width());
    EXPECT_LE(box->fontMetrics().horizontalAdvance(QStringLiteral("12")), box->width() - margins.right() - 4);
    // It comes right after the COM box in the tab order.
    EXPECT_EQ(box->nextInFocusChain(), button);
}

TEST(MainDialogLive, TheDeviceListLinksTheChosenDeviceAsTheComBoxsPort)
{
    TempDir dev, ports;
    // The device search and the port links are both sent to temporary folders, so the test neither
    // depends on the devices of the machine nor changes its links.
    ScopedEnv devEnv("HOVI_DEV_ROOT", dev.path());
    ScopedEnv portsEnv("HOVI_PORT_DIR", ports.path());
    writeFile(dev.file("ttyUSB0"), "");
    writeFile(dev.file("ttyACM3"), "");

    MainDialog& dialog = liveDialog();
    typeInto(IDC_COM_PORT, QStringLiteral("4"));
    QStringList offered;
    QString asked;
    // Stands in for the list dialog and notes what it was asked. The answer is an index into
    // choices: 1 picks ttyACM3, the second entry, so a handler that always took the first would be
    // found out.
    dialog.services()->setDeviceChooser([&](QWidget* owner, const QString& caption, const QStringList& choices) {
        EXPECT_EQ(owner, &dialog);
        asked = caption;
        offered = choices;
        return 1;
    });
    dialog.deviceButton()->click();
    EXPECT_EQ(asked, QStringLiteral("Device for COM4"));
    // ttyUSB0 comes before ttyACM3, so the list is not simply sorted by name.
    EXPECT_EQ(offered, (QStringList { QString::fromStdString(dev.file("ttyUSB0")),
                           QString::fromStdString(dev.file("ttyACM3")) }));
    // readlink writes no terminating zero. The zeroed buffer and the size reduced by one make sure
    // there is one.
    char target[4096] = {};
    ASSERT_GT(readlink(ports.file("COM4").c_str(), target, sizeof target - 1), 0);
    EXPECT_EQ(std::string(target), dev.file("ttyACM3"));
    EXPECT_EQ(textOf(IDC_STATUS).toStdString(), "COM4 -> " + dev.file("ttyACM3"));

    // Cancelled: the link stays as it is.
    dialog.services()->setDeviceChooser([](QWidget*, const QString&, const QStringList&) { return -1; });
    // The chooser now returns -1, the sign for cancelling.
    dialog.deviceButton()->click();
    ASSERT_GT(readlink(ports.file("COM4").c_str(), target, sizeof target - 1), 0);
    EXPECT_EQ(std::string(target), dev.file("ttyACM3"));
    dialog.services()->setDeviceChooser(nullptr);
    typeInto(IDC_COM_PORT, QStringLiteral("6"));
}

TEST(MainDialogLive, AStatusTooLongForItsLineIsReadWholeInTheTooltip)
{
    DialogServices* services = liveDialog().services();
    const std::u16string longText = u"COM Open Failed! COM6 is not linked to a device: plug the logger in (or pair it) "
                                    u"and switch it on, or choose its device with the arrow in the COM box.";
    services->setItemText(IDC_STATUS, longText);
    EXPECT_EQ(liveDialog().control(IDC_STATUS)->toolTip().toStdU16String(), longText);
    // A text that fits must also clear the tooltip, or the earlier message would still appear over
    // the new status.
    services->setItemText(IDC_STATUS, u"Ready");
    EXPECT_TRUE(liveDialog().control(IDC_STATUS)->toolTip().isEmpty());
    services->setItemText(IDC_STATUS, u"");
}

// The worker asks while the dialog keeps answering: the list is a window of
// its own, and the pick in it is the answer.
TEST(MainDialogLive, TheWorkersDeviceListAnswersWithThePick)
{
    DialogServices* services = liveDialog().services();
    auto call = runInBackground<long>([services] {
        // 99 is no valid index, so a pick reported without writing chosen would come out as 99 and
        // not as 1.
        std::size_t chosen = 99;
        bool picked = services->chooseDevice(u"Which one is the logger for COM6?", { "/dev/ttyUSB0", "/dev/ttyUSB1" },
            &chosen);
        // Packs both outcomes into one number for the Background result: the index of the pick, or
        // -1 for a cancelled list.
        return picked ? static_cast<long>(chosen) : -1L;
    });
    QInputDialog* list = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        // The list is found as a child of the dialog and is not modal to the test, so it can be
        // filled in and accepted from here.
        for (QInputDialog* candidate : liveDialog().findChildren<QInputDialog*>())
            if (candidate->isVisible())
                list = candidate;
        return list != nullptr;
    }, kWaitMs));
    EXPECT_EQ(list->labelText(), QStringLiteral("Which one is the logger for COM6?"));
    EXPECT_EQ(list->comboBoxItems(), (QStringList { QStringLiteral("/dev/ttyUSB0"), QStringLiteral("/dev/ttyUSB1") }));
    list->setTextValue(QStringLiteral("/dev/ttyUSB1"));
    list->accept();
    ASSERT_TRUE(QTest::qWaitFor([&] { return call->returned.load(); }, kWaitMs));
    EXPECT_EQ(call->result, 1);

    // The end of the process closes a list still open, as it closes boxes: cancelled.
    call = runInBackground<long>([services] {
        std::size_t chosen = 99;
        return services->chooseDevice(u"Device for COM6", { "/dev/ttyUSB0" }, &chosen) ? 1L : -1L;
    });
    // The list must be on screen before it is closed: closeMessageBoxes cannot end one that has
    // not been created yet, and the call would stay blocked.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        for (QInputDialog* candidate : liveDialog().findChildren<QInputDialog*>())
            if (candidate->isVisible())
                return true;
        return false;
    }, kWaitMs));
    liveDialog().closeMessageBoxes();
    ASSERT_TRUE(QTest::qWaitFor([&] { return call->returned.load(); }, kWaitMs));
    // Closing from outside counts as cancelling: chooseDevice returns false, so the worker is
    // released without having to use chosen.
    EXPECT_EQ(call->result, -1);
}

// Under a window manager a box is as narrow as its contents; its caption
// must still fit the title bar beside the window's buttons.
TEST(MainDialogLive, MessageBoxesAreWideEnoughForTheirCaption)
{
    DialogServices* services = liveDialog().services();
    for (const char16_t* caption : { u"Achtung", u"Are You Sure?" }) {
        const QString title = QString::fromStdU16String(caption);
        SCOPED_TRACE(title.toStdString());
        auto call = runInBackground<int>([services, caption] { return services->messageBox(u"OK", caption, MB_OK); });
        QMessageBox* box = nullptr;
        ASSERT_TRUE(QTest::qWaitFor([&] { return (box = visibleBox(QStringLiteral("OK"))) != nullptr; }, kWaitMs));
        // Measures with the font Qt uses for the title bars of its own subwindows, set to bold, as
        // an estimate of the window manager's title font.
        QFont titleFont = QApplication::font("QMdiSubWindowTitleBar");
        titleFont.setBold(true);
        QFontMetrics metrics(titleFont);
        // The caption, and at least three title bar buttons and an icon of a line's height each.
        EXPECT_GE(box->width(), metrics.horizontalAdvance(title) + 4 * metrics.height()) << box->width();
        box->button(QMessageBox::Ok)->click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return call->returned.load(); }, kWaitMs));
    }
}

// Leaves the dialog: kept last, and shows it again after each way out.
TEST(MainDialogLive, ExitEndsWithOneAndClosingWithZero)
{
    MainDialog& dialog = liveDialog();
    // Records each finished signal with its result code. takeFirst removes the entry again, so
    // every way out below must add exactly one.
    QSignalSpy finished(&dialog, &QDialog::finished);

    press(IDC_EXIT);
    ASSERT_EQ(finished.size(), 1);
    // The Exit button ends the dialog with 1; Escape and closing the window give 0, so the caller
    // can tell them apart.
    EXPECT_EQ(finished.takeFirst().at(0).toInt(), 1);
    EXPECT_FALSE(dialog.isVisible());

    dialog.show();
    QTest::keyClick(&dialog, Qt::Key_Escape);
    ASSERT_EQ(finished.size(), 1);
    EXPECT_EQ(finished.takeFirst().at(0).toInt(), 0);

    dialog.show();
    // close() goes through the window's close event, another path than the Escape key above, and
    // must also report 0 exactly once.
    dialog.close();
    ASSERT_EQ(finished.size(), 1);
    EXPECT_EQ(finished.takeFirst().at(0).toInt(), 0);
}

#include "main_dialog_test.moc"
