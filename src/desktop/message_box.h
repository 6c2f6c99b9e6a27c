#pragma once

#include "text/text.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <vector>

// Message boxes: modal for the whole program, centred on the active window.
namespace sonivane::desktop {

enum class MessageButtons { ok, yes_no };

// The buttons' results.
inline constexpr int result_ok = 0;
inline constexpr int result_yes = 5;
inline constexpr int result_no = 6;

// The caption used when none is given: "信息：".
extern const Text default_message_caption;

// Shows `text` (lines may end in "\r\n") and returns the pressed button's
// result; closing the box counts as OK, or as No for a Yes/No box. The box
// belongs to the program's active window and is centred on it.
int message_box(const Text& text, const Text& caption = default_message_caption,
                MessageButtons buttons = MessageButtons::ok);

// What a message box was asked to show.
struct ShownMessage {
    Text text;
    Text caption;
    MessageButtons buttons;
    QPointer<QWidget> owner; // the window the box is centred on, if any
};

// A seam for tests. Once a test has called set_next_answer() or
// script_message_boxes(true), no box is shown at all: each call of
// message_box() is recorded and returns the oldest queued answer, after
// that answer's `inspect` saw the message (it runs where the box would be
// open, so it can look at the window too). With no answer queued a box
// counts as closed: OK, or No for a Yes/No box. reset_message_boxes()
// drops the queue and the record and shows real boxes again.
void set_next_answer(int answer, std::function<void(const ShownMessage&)> inspect = {});
void script_message_boxes(bool scripted);
const std::vector<ShownMessage>& shown_messages();
void reset_message_boxes();

} // namespace sonivane::desktop
