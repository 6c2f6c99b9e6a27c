#pragma once

#include <QTimer>
#include <QWidget>

#include <memory>

namespace sonivane::ui {

// While it lives: when the start-up sign-in has not ended within 300 ms, a
// small frameless notice ("正在登录…" with a busy bar) shows until it is
// destroyed. It never bears the main window's caption.
class SignInNotice {
public:
    SignInNotice();
    ~SignInNotice();
    SignInNotice(const SignInNotice&) = delete;
    SignInNotice& operator=(const SignInNotice&) = delete;

    static constexpr int delay_ms = 300;

private:
    std::unique_ptr<QWidget> m_notice;
    QTimer m_delay;
};

} // namespace sonivane::ui
