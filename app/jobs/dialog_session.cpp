#include "app/jobs/dialog_session.h"

#include "app/jobs/job_stop.h"

void showText(DialogSession& session, int controlId, const std::u16string& text)
{
    if (session.mainDialog)
        session.mainDialog->setItemText(controlId, text);
}

// Once the process is ending nobody is left to answer a box.
void showMessage(DialogSession& session, const std::u16string& text)
{
    if (jobStopRequested(session))
        return;
    if (session.mainDialog)
        session.mainDialog->messageBox(text, u"Achtung", MB_OK);
}
