/*
 * Shows program-wide modal message boxes or, while the script is on, records each request and
 * answers it from a queue instead. message_box() and the test functions share one static Script,
 * so set_next_answer() switches scripting on as it queues, and reset_message_boxes() turns it off
 * and drops the answers and the record together.
 */
#include "desktop/message_box.h"

#include "text/codepage.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

#include <deque>

namespace sonivane::desktop {

const Text default_message_caption("\xD0\xC5\xCF\xA2\xA3\xBA"); // 信息：

namespace {

struct Answer {
    int result;
    std::function<void(const ShownMessage&)> inspect;
};

// Touched on the window thread only, like the boxes themselves.
struct Script {
    bool on = false;
    std::deque<Answer> answers;
    std::vector<ShownMessage> shown;
};

Script& script()
{
    static Script instance;
    return instance;
}

// The window a box belongs to: the active one, else none (the screen).
QWidget* owner_window()
{
    return QApplication::activeWindow();
}

int scripted_answer(const Text& text, const Text& caption, MessageButtons buttons)
{
    Script& s = script();
    s.shown.push_back({text, caption, buttons, owner_window()});
    if (s.answers.empty()) {
        // With the queue empty a Yes/No box answers No and any other box OK, as closing a real box
        // would.
        return buttons == MessageButtons::yes_no ? result_no : result_ok;
    }
    Answer answer = std::move(s.answers.front());
    s.answers.pop_front();
    if (answer.inspect) {
        // The inspector runs after the message is recorded, so it sees this call's entry as
        // shown_messages().back().
        answer.inspect(s.shown.back());
    }
    return answer.result;
}

} // namespace

int message_box(const Text& text, const Text& caption, MessageButtons buttons)
{
    if (script().on) {
        return scripted_answer(text, caption, buttons);
    }
    QString body = codepage::qstring_from_text(text);
    body.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // With the window as its parent the box opens centred on it, not on
    // the screen, and stays above it.
    QMessageBox box(QMessageBox::NoIcon, codepage::qstring_from_text(caption), body, QMessageBox::NoButton,
                    owner_window());
    box.setWindowModality(Qt::ApplicationModal);
    if (buttons == MessageButtons::yes_no) {
        QPushButton* yes = box.addButton(QStringLiteral("是"), QMessageBox::YesRole);
        QPushButton* no = box.addButton(QStringLiteral("否"), QMessageBox::NoRole);
        box.setDefaultButton(yes);
        box.setEscapeButton(no);
        box.exec();
        // Anything but the Yes button, Esc included, counts as No.
        return box.clickedButton() == yes ? result_yes : result_no;
    }
    QPushButton* ok = box.addButton(QStringLiteral("确定"), QMessageBox::AcceptRole);
    box.setDefaultButton(ok);
    // OK is both the default and the escape button, so every way of closing the box returns
    // result_ok.
    box.setEscapeButton(ok);
    box.exec();
    return result_ok;
}

void set_next_answer(int answer, std::function<void(const ShownMessage&)> inspect)
{
    script().on = true;
    script().answers.push_back({answer, std::move(inspect)});
}

void script_message_boxes(bool scripted)
{
    script().on = scripted;
}

const std::vector<ShownMessage>& shown_messages()
{
    return script().shown;
}

void reset_message_boxes()
{
    // Assigning a fresh Script clears the flag, the queued answers and the record at once.
    script() = Script{};
}

} // namespace sonivane::desktop
