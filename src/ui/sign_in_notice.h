#pragma once

#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

namespace sonivane::ui {

// While it lives: when the start-up sign-in has not ended within 300 ms, a
// small frameless notice ("正在登录…" with a busy bar) shows until it is
// destroyed. From 2 s on it offers 跳过, which calls `skip`. It never bears
// the main window's caption.
class SignInNotice {
public:
    explicit SignInNotice(std::function<void()> skip);
    ~SignInNotice();
    SignInNotice(const SignInNotice&) = delete;
    SignInNotice& operator=(const SignInNotice&) = delete;

    static constexpr int delay_ms = 300;
    static constexpr int skip_after_ms = 2000;

private:
    std::function<void()> m_skip;
    std::unique_ptr<QWidget> m_notice;
    QTimer m_delay;
    QTimer m_skip_delay;
};

} // namespace sonivane::ui
