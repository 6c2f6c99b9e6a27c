/*
 * Builds the start-up sign-in notice lazily. The constructor starts two precise single-shot
 * timers. The first creates, centres and shows the frameless notice. The second reveals its skip
 * button, so it checks first that the notice exists. Destroying the object destroys both timers
 * and the notice window.
 */
#include "ui/sign_in_notice.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>

namespace sonivane::ui {

SignInNotice::SignInNotice(std::function<void()> skip) : m_skip(std::move(skip))
{
    m_delay.setSingleShot(true);
    // A coarse timer may fire up to 5% early; the notice must not come
    // before the 300 ms have passed.
    m_delay.setTimerType(Qt::PreciseTimer);
    QObject::connect(&m_delay, &QTimer::timeout, [this] {
        m_notice = std::make_unique<QWidget>(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint);
        m_notice->setObjectName(QStringLiteral("登录提示"));
        m_notice->setWindowTitle(QStringLiteral("正在登录…"));
        auto* layout = new QHBoxLayout(m_notice.get());
        auto* label = new QLabel(QStringLiteral("正在登录…"), m_notice.get());
        auto* busy = new QProgressBar(m_notice.get());
        // A 0..0 range makes the bar an indeterminate busy indicator, so no progress value is ever
        // set on it.
        busy->setRange(0, 0);
        busy->setTextVisible(false);
        busy->setFixedWidth(80);
        busy->setAccessibleName(label->text());
        layout->addWidget(label);
        layout->addWidget(busy);
        auto* skip_button = new QPushButton(QStringLiteral("跳过"), m_notice.get());
        skip_button->setObjectName(QStringLiteral("跳过登录"));
        skip_button->setAccessibleDescription(QStringLiteral("不再等待登录，先打开窗口；上传前仍会等它完成"));
        skip_button->hide();
        QObject::connect(skip_button, &QPushButton::clicked, [this] { m_skip(); });
        layout->addWidget(skip_button);
        m_notice->adjustSize();
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            m_notice->move(screen->availableGeometry().center() - m_notice->rect().center());
        }
        m_notice->show();
    });
    m_delay.start(delay_ms);
    m_skip_delay.setSingleShot(true);
    m_skip_delay.setTimerType(Qt::PreciseTimer);
    QObject::connect(&m_skip_delay, &QTimer::timeout, [this] {
        if (m_notice) {
            // The skip button is the notice's only QPushButton, so findChild finds it; adjustSize
            // widens the window to make room for it.
            m_notice->findChild<QPushButton*>()->show();
            m_notice->adjustSize();
        }
    });
    m_skip_delay.start(skip_after_ms);
}

SignInNotice::~SignInNotice() = default;

} // namespace sonivane::ui
