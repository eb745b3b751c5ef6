/*
 * Plays the dialog in memory: calls from handlers and jobs change stored texts and flags, append
 * to records and report lines to the sink, while the test's side types texts, queues answers and
 * waits for outcomes. One mutex guards this state for both sides, and a condition variable wakes
 * the waiting calls after a change. Box answers, folders and device labels have separate queues,
 * taken oldest first, so an answer must be queued before the call that needs it.
 */
#include "app/dialog/scripted_dialog.h"

#include "app/resources/dialog_template.h"
#include "platform/wide_text.h"

#include <chrono>

ScriptedDialog::ScriptedDialog(EventSink sink) : sink_(std::move(sink))
{
    // The initial texts enter neither history_ nor the sink, so waitForText cannot match them.
    const DialogTemplate& dialog = mainDialogTemplate();
    for (std::size_t i = 0; i < dialog.controlCount; ++i)
        texts_[dialog.controls[i].id] = dialog.controls[i].text;
}

void ScriptedDialog::emit(const std::string& line)
{
    // Runs with lock_ held by the caller, which keeps the lines in the order of the changes. lock_
    // is not recursive, so the sink must not call back into this object.
    if (sink_)
        sink_(line);
}

void ScriptedDialog::setItemText(int controlId, const std::u16string& text)
{
    std::lock_guard<std::mutex> guard(lock_);
    texts_[controlId] = text;
    history_.emplace_back(controlId, text);
    emit("text " + std::to_string(controlId) + " " + toUtf8(text));
    changed_.notify_all();
}

int ScriptedDialog::messageBox(const std::u16string& text, const std::u16string& caption, int buttons)
{
    std::lock_guard<std::mutex> guard(lock_);
    boxes_.push_back(caption + u"|" + text);
    emit("box " + toUtf8(caption) + "|" + toUtf8(text));
    changed_.notify_all();
    // Only an OK/Cancel box takes from the queue: with IDCANCEL queued, a plain OK box returns
    // IDOK and the IDCANCEL stays for the next OK/Cancel box.
    if (buttons != MB_OKCANCEL || answers_.empty())
        return IDOK;
    int answer = answers_.front();
    answers_.erase(answers_.begin());
    return answer;
}

unsigned ScriptedDialog::itemUnsigned(int controlId, bool* converted)
{
    std::lock_guard<std::mutex> guard(lock_);
    // An id without a text gets an empty entry here, and the empty text then fails to convert.
    return parseDialogUnsigned(texts_[controlId], converted);
}

int ScriptedDialog::checkState(int controlId)
{
    std::lock_guard<std::mutex> guard(lock_);
    return checked_[controlId] ? BST_CHECKED : 0;
}

bool ScriptedDialog::chooseFolder(const std::string& start, std::string* chosen)
{
    std::lock_guard<std::mutex> guard(lock_);
    emit("choose " + start);
    // A cancel leaves *chosen untouched.
    if (folders_.empty())
        return false;
    *chosen = folders_.front();
    folders_.erase(folders_.begin());
    return true;
}

bool ScriptedDialog::chooseDevice(const std::u16string& caption, const std::vector<std::string>& choices,
    std::size_t* chosen)
{
    std::lock_guard<std::mutex> guard(lock_);
    std::string line = "devices " + toUtf8(caption);
    for (const std::string& choice : choices)
        line += "|" + choice;
    emit(line);
    if (devices_.empty())
        return false;
    // A copy, since the erase below destroys the queued string. The label is used up even when no
    // choice equals it.
    const std::string answer = devices_.front();
    devices_.erase(devices_.begin());
    for (std::size_t i = 0; i < choices.size(); ++i) {
        if (choices[i] == answer) {
            *chosen = i;
            return true;
        }
    }
    return false;
}

void ScriptedDialog::showOutputFolder(const std::string& folder, bool filesWritten)
{
    std::lock_guard<std::mutex> guard(lock_);
    outputFolder_ = folder;
    outputFolderWritten_ = filesWritten;
    changed_.notify_all();
}

void ScriptedDialog::endDialog(int result)
{
    std::lock_guard<std::mutex> guard(lock_);
    // The first result stands: endDialog(1) followed by endDialog(143) leaves 1 for waitForEnd.
    if (ended_)
        return;
    ended_ = true;
    result_ = result;
    changed_.notify_all();
}

void ScriptedDialog::typeText(int controlId, const std::u16string& text)
{
    std::lock_guard<std::mutex> guard(lock_);
    // Not added to history_, so waitForText does not mistake typed input for a text set by the
    // program.
    texts_[controlId] = text;
}

void ScriptedDialog::setChecked(int controlId, bool checked)
{
    std::lock_guard<std::mutex> guard(lock_);
    checked_[controlId] = checked;
}

void ScriptedDialog::queueAnswer(int answer)
{
    std::lock_guard<std::mutex> guard(lock_);
    answers_.push_back(answer);
}

void ScriptedDialog::queueFolder(const std::string& folder)
{
    std::lock_guard<std::mutex> guard(lock_);
    folders_.push_back(folder);
}

void ScriptedDialog::queueDevice(const std::string& label)
{
    std::lock_guard<std::mutex> guard(lock_);
    devices_.push_back(label);
}

void ScriptedDialog::markPress()
{
    std::lock_guard<std::mutex> guard(lock_);
    // Only the start of the search moves; history() still returns the older entries. Mark before
    // triggering the action: with 5 entries recorded, the search begins at index 5.
    markIndex_ = history_.size();
}

bool ScriptedDialog::waitForText(int controlId, const std::u16string& text, int timeoutMs)
{
    std::unique_lock<std::mutex> guard(lock_);
    // The condition is tested before the first wait, so a text set between markPress and this call
    // counts at once, even if another text has replaced it since.
    return changed_.wait_for(guard, std::chrono::milliseconds(timeoutMs), [&] {
        for (std::size_t i = markIndex_; i < history_.size(); ++i)
            if (history_[i].first == controlId && history_[i].second == text)
                return true;
        return false;
    });
}

int ScriptedDialog::waitForEnd(int timeoutMs)
{
    std::unique_lock<std::mutex> guard(lock_);
    if (!changed_.wait_for(guard, std::chrono::milliseconds(timeoutMs), [&] { return ended_; }))
        return -1;
    return result_;
}

std::u16string ScriptedDialog::text(int controlId)
{
    std::lock_guard<std::mutex> guard(lock_);
    return texts_[controlId];
}

std::vector<std::pair<int, std::u16string>> ScriptedDialog::history()
{
    std::lock_guard<std::mutex> guard(lock_);
    return history_;
}

std::vector<std::u16string> ScriptedDialog::boxes()
{
    std::lock_guard<std::mutex> guard(lock_);
    return boxes_;
}

std::string ScriptedDialog::outputFolder()
{
    std::lock_guard<std::mutex> guard(lock_);
    return outputFolder_;
}

bool ScriptedDialog::outputFolderWritten()
{
    std::lock_guard<std::mutex> guard(lock_);
    return outputFolderWritten_;
}
